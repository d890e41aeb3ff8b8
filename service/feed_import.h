#pragma once
// What one merchant's feed changes in the catalogue, decided once for both stores: a
// feed is the merchant's whole catalogue, so a new id is a new offer, a changed price
// joins the offer's history, and an id the feed no longer holds is withdrawn.
#include "service/feed.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <memory>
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
    // The process does nothing else meanwhile (the import command): the store may be
    // written without letting other processes read beside it, when none has it open.
    bool alone = false;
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

// What a feed may change of an offer besides its price, as one number: a feed entry
// whose number matches the offer's changes none of it.
std::uint64_t feed_details_hash(std::string_view name, std::string_view link, std::string_view image_link,
                                std::string_view availability, std::string_view brand, std::string_view gtin,
                                std::string_view mpn);
std::uint64_t feed_details_hash(const FeedItem& item);
// The same of the image link alone: a changed one is fetched again.
std::uint64_t feed_image_link_hash(std::string_view image_link);

// Decides, entry by entry as a feed is read, what it changes in the merchant's offers,
// from as little of each held offer as that takes, and remembers which ids it saw.
class ImportDecisions {
public:
    // An offer the merchant's earlier feeds brought; every one before the first entry.
    void hold(std::string_view feed_id, std::int64_t offer_number, std::int64_t price_cents, bool withdrawn,
              std::uint64_t details_hash, std::uint64_t image_link_hash);

    enum class Verdict { Added, Changed, Unchanged, Repeated };
    struct Decision {
        Verdict verdict = Verdict::Unchanged;
        std::int64_t offer_number = 0;  // the held offer's, or `new_number` for an added one
        bool price_changed = false;
        bool picture = false;  // an image link to fetch: new, or changed
    };
    // What `item` changes; an id seen earlier in the feed is Repeated and changes nothing.
    Decision decide(const FeedItem& item, std::int64_t new_number);

    // After the last entry: the offers still offered that the feed no longer holds.
    // Throws FeedRefused when they are more than the options allow.
    std::vector<std::int64_t> withdrawn(const ImportOptions& options);

    const ImportOutcome& outcome() const { return outcome_; }
    ImportOutcome& outcome() { return outcome_; }
    // The offers held, and the new ids of the feed decided so far.
    std::uint32_t known() const { return std::uint32_t(id_at_.size()); }

private:
    // 40 bytes an offer held, its id kept in ids_: a merchant's million offers take tens
    // of megabytes, not the hundreds a map of strings would. A new id of the feed keeps
    // only its text, to catch a repeat of it.
    struct Held {
        std::int64_t offer_number;
        std::int64_t price_cents;
        std::uint64_t details_hash;
        std::uint64_t image_link_hash;
        bool withdrawn;
        bool seen;
    };
    static constexpr size_t kChunkBits = 12;

    // Every id has a number: the held offers' first, in the order they were held, then
    // the feed's new ids.
    std::string_view id_of(std::uint32_t number) const
    {
        return std::string_view(ids_).substr(id_at_[number], id_size_[number]);
    }
    Held& at(std::uint32_t number) { return chunks_[number >> kChunkBits][number & ((1u << kChunkBits) - 1)]; }
    // An id's hash as the table keeps it.
    static std::uint32_t hash_of(std::string_view id);
    // The slot of `id`: the one holding it, or the empty one where it belongs.
    size_t slot_of(std::string_view id, std::uint32_t hash) const;
    // Keeps an id not seen yet in `slot`, the empty one slot_of gave; returns its number.
    std::uint32_t add(std::string_view id, std::uint32_t hash, size_t slot);

    std::string ids_;
    std::vector<std::uint32_t> id_at_;
    std::vector<std::uint8_t> id_size_;
    // The held offers, in chunks, so that growing never copies what is held nor needs
    // twice the room.
    std::vector<std::unique_ptr<Held[]>> chunks_;
    std::uint32_t held_ = 0;
    // Open addressing over the ids, at most half full: the id's hash in the high half and
    // its number + 1 in the low, 0 for an empty slot. A probe compares ids only where the
    // hashes agree, so passing other ids' slots reads neither their entries nor their
    // texts (a million of them lie far apart in memory).
    std::vector<std::uint64_t> slots_;
    std::int64_t offered_ = 0;
    ImportOutcome outcome_;
};

// The product code of a new offer from a feed: safe as a file name whatever the feed says.
std::string feed_product_code(std::int64_t offer_number);

} // namespace hh::service
