#pragma once
// One merchant's offer of a product, as the catalogue and the store know it.
#include <cstdint>
#include <memory>
#include <string>

namespace hh::service {

struct Offer {
    std::int64_t offer_number = 0;  // "bh" in stored tables and on the wire
    std::string product_code;       // "cph": also the picture's file name
    std::string name;             // UTF-8
    std::string keyword;          // the hot keyword the offer was made for
    std::string merchant;
    std::string cxsj;             // promotion period text
    std::string hdxx;             // offer text, may be empty
    std::int64_t price_cents = 0;
    std::int64_t popularity = 0;  // sales or reviews
    // From a merchant's feed; empty for the built-in catalogue's offers.
    std::string availability;     // in_stock, out_of_stock, preorder or backorder
    std::string link;             // the merchant's page of the offer
    std::string gtin;             // 14 digits
    std::string brand;
    std::string mpn;
    // Gone from the merchant's feed: found by no search, kept by favourites at its
    // last price.
    bool withdrawn = false;

    bool operator==(const Offer&) const = default;
};

// A price an offer had from a moment on.
struct PricePoint {
    std::int64_t at_s = 0;  // seconds since the epoch, UTC
    std::int64_t price_cents = 0;
};

// An offer found by a search, as one account sees it. The offer is shared with the
// catalogue copy it was found in and never changes.
struct SearchHit {
    std::shared_ptr<const Offer> offer;
    bool favourite = false;
    bool at_history_low = false;  // no lower price in the last 180 days
    // How many merchants offer the same product (see OfferIndex::with_same_products); 0 when
    // the offer says too little to be matched.
    int merchants = 0;
};

} // namespace hh::service
