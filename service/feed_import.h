#pragma once
// What one merchant's feed changes in the catalogue, decided once for both stores: a
// feed is the merchant's whole catalogue, so a new id is a new offer, a changed price
// joins the offer's history, and an id the feed no longer holds is withdrawn.
#include "service/feed.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hh::service {

// Schema version 4: what an offer from a feed carries. The same SQL serves both engines.
inline constexpr const char* kFeedColumnsSql = R"(
ALTER TABLE offers ADD COLUMN feed_id TEXT;
ALTER TABLE offers ADD COLUMN availability TEXT NOT NULL DEFAULT '';
ALTER TABLE offers ADD COLUMN link TEXT NOT NULL DEFAULT '';
ALTER TABLE offers ADD COLUMN image_link TEXT NOT NULL DEFAULT '';
ALTER TABLE offers ADD COLUMN brand TEXT NOT NULL DEFAULT '';
ALTER TABLE offers ADD COLUMN gtin TEXT NOT NULL DEFAULT '';
ALTER TABLE offers ADD COLUMN mpn TEXT NOT NULL DEFAULT '';
ALTER TABLE offers ADD COLUMN withdrawn INTEGER NOT NULL DEFAULT 0;
CREATE UNIQUE INDEX offers_by_feed_id ON offers(merchant, feed_id);
CREATE INDEX offers_by_gtin ON offers(gtin);
)";

struct ImportOptions {
    // A feed that would withdraw more than this share of the merchant's offers at
    // once changes nothing, unless allow_shrink.
    double max_withdrawn_share = 0.5;
    bool allow_shrink = false;
};

// An offer's picture to fetch from the merchant: new, or its address changed.
struct PictureJob {
    std::string product_code;
    std::string image_link;
};

struct ImportOutcome {
    std::int64_t added = 0;
    std::int64_t repriced = 0;
    std::int64_t withdrawn = 0;
    std::int64_t returned = 0;   // withdrawn before, offered again
    std::int64_t unchanged = 0;
    std::vector<PictureJob> pictures;
};

// A merchant's offer as the store holds it, with what a feed may change.
struct HeldFeedOffer {
    std::int64_t offer_number = 0;
    std::string feed_id;
    std::int64_t price_cents = 0;
    bool withdrawn = false;
    std::string name, link, image_link, availability, brand, gtin, mpn;
};

struct ImportPlan {
    std::vector<const FeedItem*> added;
    struct Change {
        std::int64_t offer_number;
        const FeedItem* item;
        bool price_changed;
    };
    std::vector<Change> changed;  // price, details or withdrawal changed
    std::vector<std::int64_t> withdrawn;
    ImportOutcome outcome;
};

// Throws FeedRefused when the feed would withdraw too much.
ImportPlan plan_import(const std::vector<HeldFeedOffer>& held, const std::vector<FeedItem>& items,
                       const ImportOptions& options);

// The product code of a new offer from a feed: safe as a file name whatever the feed says.
std::string feed_product_code(std::int64_t offer_number);

} // namespace hh::service
