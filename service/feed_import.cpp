/*
 * Decides what each entry of a merchant's feed changes in the offers already held, keeping every
 * id in one string indexed by an open-addressing table of 64-bit slots. The caller holds every
 * existing offer through hold, passes each feed entry to decide, and calls withdrawn once after
 * the last entry; hold throws once any feed id has been added. Held offers get the first id
 * numbers and a Held record in 4096-entry chunks, while new ids get later numbers and only their
 * text, so a number at or past held_ marks a repeat. Changes are found by comparing stored hashes,
 * not texts.
 */
#include "service/feed_import.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>

namespace hh::service {
namespace {

// FNV-1a, with a separator after each field so that no two lists of fields run together
// into the same bytes.
class Fnv {
public:
    // Each byte goes through step, then 0xff ends the field, so the fields ("ab","c") and
    // ("a","bc") hash different byte sequences.
    Fnv& add(std::string_view text)
    {
        for (const char c : text)
            step(static_cast<unsigned char>(c));
        step(0xff);  // a byte no UTF-8 text holds
        return *this;
    }
    std::uint64_t value() const { return hash_; }

private:
    // One FNV-1a round with the 64-bit FNV prime: xor the byte in first, then multiply.
    void step(unsigned char byte)
    {
        hash_ ^= byte;
        hash_ *= 0x100000001b3ULL;
    }
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

} // namespace

std::uint64_t feed_details_hash(std::string_view name, std::string_view link, std::string_view image_link,
                                std::string_view availability, std::string_view brand, std::string_view gtin,
                                std::string_view mpn)
{
    // The order of the fields is part of the result: reordering them changes every hash, and
    // hashes held from before would no longer match those decide computes.
    return Fnv().add(name).add(link).add(image_link).add(availability).add(brand).add(gtin).add(mpn).value();
}

std::uint64_t feed_details_hash(const FeedItem& item)
{
    return feed_details_hash(item.title, item.link, item.image_link, item.availability, item.brand, item.gtin, item.mpn);
}

std::uint32_t ImportDecisions::hash_of(std::string_view id)
{
    // Folds the 64-bit std::hash into 32 bits by xoring its halves, since a slot keeps only 32
    // bits of hash beside the 32-bit number.
    const std::uint64_t h = std::hash<std::string_view>()(id);
    return std::uint32_t(h ^ (h >> 32));
}

size_t ImportDecisions::slot_of(std::string_view id, std::uint32_t hash) const
{
    const size_t mask = slots_.size() - 1;
    // Linear probing from hash & mask; slots_.size() is a power of two (1024, then doubled), so
    // the mask wraps the probe. The table is at most half full, so an empty slot ends every probe.
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t kept = slots_[slot];
        // The id text is compared only where the stored hash agrees; the low half is number + 1,
        // so 1 is taken off to index the id.
        if (kept == 0 || (std::uint32_t(kept >> 32) == hash && id_of(std::uint32_t(kept) - 1) == id))
            return slot;
    }
}

std::uint32_t ImportDecisions::add(std::string_view id, std::uint32_t hash, size_t slot)
{
    // id_size_ holds one byte and id_at_ 32-bit offsets, hence the limits; the count stays below
    // UINT32_MAX - 1 so that number + 1 still fits the slot's low half.
    if (id.size() > 255 || ids_.size() + id.size() > UINT32_MAX || id_at_.size() >= UINT32_MAX - 1)
        throw FeedRefused("the feed's ids are too long or too many");
    // Grows before the table would pass half full: with 1024 slots, the 513th id gives 1026 > 1024
    // and doubles the table to 2048.
    if ((id_at_.size() + 1) * 2 > slots_.size()) {
        std::vector<std::uint64_t> old = std::exchange(slots_, std::vector<std::uint64_t>(std::max<size_t>(1024, slots_.size() * 2)));
        const size_t mask = slots_.size() - 1;
        // Every id is different: each goes to the first empty slot from its hash.
        for (const std::uint64_t kept : old) {
            if (kept == 0)
                continue;
            size_t to = std::uint32_t(kept >> 32) & mask;
            while (slots_[to] != 0)
                to = (to + 1) & mask;
            slots_[to] = kept;
        }
        // The slot passed in belonged to the old table, so it is looked up again in the new one.
        slot = slot_of(id, hash);
    }
    const auto number = std::uint32_t(id_at_.size());
    id_at_.push_back(std::uint32_t(ids_.size()));
    id_size_.push_back(std::uint8_t(id.size()));
    ids_.append(id);
    slots_[slot] = (std::uint64_t(hash) << 32) | (number + 1);
    return number;
}

void ImportDecisions::hold(std::string_view feed_id, std::int64_t offer_number, std::int64_t price_cents,
                           bool withdrawn, std::uint64_t details_hash, std::uint64_t image_link_hash)
{
    // The held offers' numbers come first, so that a number tells a held offer from a new id.
    if (held_ != id_at_.size())
        throw std::logic_error("an offer held after the feed's first entry");
    const std::uint32_t hash = hash_of(feed_id);
    size_t slot = 0;
    if (!slots_.empty()) {
        slot = slot_of(feed_id, hash);
        if (slots_[slot] != 0)
            return;  // the key forbids it; a repeat would be one offer anyway
    }
    const std::uint32_t number = add(feed_id, hash, slot);
    // A number that starts a new 4096-entry chunk (4096 >> 12 == 1 with one chunk) adds a chunk;
    // existing chunks never move.
    if ((number >> kChunkBits) == chunks_.size())
        chunks_.push_back(std::make_unique<Held[]>(size_t(1) << kChunkBits));
    at(number) = Held{offer_number, price_cents, details_hash, image_link_hash, withdrawn, false};
    ++held_;
    // offered_ counts held offers not withdrawn, the base of the share withdrawn checks.
    offered_ += !withdrawn;
}

ImportDecisions::Decision ImportDecisions::decide(const FeedItem& item, std::int64_t new_number)
{
    Decision d;
    const std::uint32_t hash = hash_of(item.id);
    // Before any hold or entry the table is empty, so the id is taken as new without probing.
    const size_t slot = slots_.empty() ? 0 : slot_of(item.id, hash);
    const std::uint32_t kept = slots_.empty() ? 0 : std::uint32_t(slots_[slot]);
    if (kept == 0) {
        // A new id is kept too, so that a repeat of it later is caught.
        add(item.id, hash, slot);
        d.verdict = Verdict::Added;
        d.offer_number = new_number;
        d.picture = !item.image_link.empty();
        ++outcome_.added;
        return d;
    }
    // Numbers from held_ on belong to ids this feed added, so meeting one again is a repeat.
    if (kept - 1 >= held_) {
        d.verdict = Verdict::Repeated;
        return d;
    }
    Held& h = at(kept - 1);
    // Only the first entry with a held id updates the offer; a later one is a repeat.
    if (h.seen) {
        d.verdict = Verdict::Repeated;
        return d;
    }
    h.seen = true;
    d.offer_number = h.offer_number;
    d.price_changed = h.price_cents != item.price_cents;
    // A picture is asked for only when the link is non-empty and its hash differs from the held
    // one; a link taken away asks for nothing.
    d.picture = !item.image_link.empty() && feed_image_link_hash(item.image_link) != h.image_link_hash;
    // A withdrawn offer that comes back is Changed even with identical details, and counts as
    // returned; one entry may count as both repriced and returned.
    if (d.price_changed || h.withdrawn || feed_details_hash(item) != h.details_hash) {
        d.verdict = Verdict::Changed;
        outcome_.repriced += d.price_changed;
        outcome_.returned += h.withdrawn;
    } else {
        ++outcome_.unchanged;
    }
    return d;
}

std::vector<std::int64_t> ImportDecisions::withdrawn(const ImportOptions& options)
{
    std::vector<std::int64_t> offers;
    // Held offers are numbers 0 to held_ - 1; those neither withdrawn before nor seen in this feed
    // are the ones to withdraw.
    for (std::uint32_t i = 0; i < held_; ++i) {
        const Held& h = at(i);
        if (!h.withdrawn && !h.seen)
            offers.push_back(h.offer_number);
    }
    // In offer order, as the rows lie.
    std::sort(offers.begin(), offers.end());
    outcome_.withdrawn = std::int64_t(offers.size());
    // With 100 offered and a share of 0.5, 50 withdrawals pass and 51 throw; with nothing offered
    // any count passes.
    if (!options.allow_shrink && offered_ > 0 && double(offers.size()) > options.max_withdrawn_share * double(offered_))
        throw FeedRefused("the feed would withdraw " + std::to_string(offers.size()) + " of the merchant's " +
                          std::to_string(offered_) + " offers at once; if that is meant, import it with --allow-shrink");
    return offers;
}

std::uint64_t feed_image_link_hash(std::string_view image_link)
{
    return Fnv().add(image_link).value();
}

std::string feed_product_code(std::int64_t offer_number)
{
    return "FX" + std::to_string(offer_number);
}

} // namespace hh::service
