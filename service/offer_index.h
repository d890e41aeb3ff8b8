#pragma once
// Finding offers by a word in their names without scanning the store: the catalogue
// is held in memory, cheapest first, with every one- and two-character piece of every
// lower-cased name pointing at the offers whose names hold it. A search looks at the
// offers of the word's rarest piece only. The copy is replaced as soon as the store's
// catalogue version moves, so a price set by another process is seen by the next search.
#include "service/offer.h"
#include "service/price_history.h"
#include "service/store.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace hh::service {

class OfferIndex {
public:
    explicit OfferIndex(Store& store);

    // Offers whose name contains the word (Latin letters in any case), cheapest
    // first, then by number, as of the catalogue version in the context; the
    // context's favourites are marked, and so are offers at the lowest price of
    // their last kLowWindowDays days.
    std::vector<SearchHit> search(const std::string& word, const SearchContext& context);
    // The same for nobody, as of the store's version now.
    std::vector<SearchHit> search(const std::string& word);

    // The hits and every offer of the same products: offers whose GTINs agree, or
    // without GTINs, whose brands and MPNs agree, whatever their names; cheapest first.
    std::vector<SearchHit> with_same_products(const std::vector<SearchHit>& hits);

    // What makes two offers one product; empty when the offer says too little.
    static std::string product_key(const Offer& offer);

    // The pieces a text is indexed under: each character, and each pair of
    // neighbouring characters (UTF-8 sequences, Latin letters lower-cased).
    static std::vector<std::string> pieces(const std::string& text);

private:
    struct Snapshot {
        std::int64_t version = 0;
        std::vector<std::shared_ptr<const Offer>> offers;  // cheapest first, then by bh
        std::vector<std::string> lowered_names;   // in the same order
        std::vector<std::vector<TimedPrice>> histories;  // in the same order
        std::unordered_map<std::string, std::vector<std::uint32_t>> postings;  // piece -> offers, ascending
        std::unordered_map<std::string, std::vector<std::uint32_t>> products;  // product key -> offers, ascending
    };

    // A copy at least as new as `version`.
    std::shared_ptr<const Snapshot> current(std::int64_t version);
    static std::shared_ptr<const Snapshot> build(Store& store);

    Store& store_;
    std::mutex mutex_;          // guards snapshot_
    std::mutex rebuild_mutex_;  // one rebuild at a time; the others wait for it
    std::shared_ptr<const Snapshot> snapshot_;
};

} // namespace hh::service
