#include "service/feed_import.h"

#include <algorithm>

namespace hh::service {
namespace {

// FNV-1a, with a separator after each field so that no two lists of fields run together
// into the same bytes.
class Fnv {
public:
    Fnv& add(std::string_view text)
    {
        for (const char c : text)
            step(static_cast<unsigned char>(c));
        step(0xff);  // a byte no UTF-8 text holds
        return *this;
    }
    std::uint64_t value() const { return hash_; }

private:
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
    return Fnv().add(name).add(link).add(image_link).add(availability).add(brand).add(gtin).add(mpn).value();
}

std::uint64_t feed_details_hash(const FeedItem& item)
{
    return feed_details_hash(item.title, item.link, item.image_link, item.availability, item.brand, item.gtin, item.mpn);
}

void ImportDecisions::hold(std::string_view feed_id, std::int64_t offer_number, std::int64_t price_cents,
                           bool withdrawn, std::uint64_t details_hash, std::uint64_t image_link_hash)
{
    by_id_.insert_or_assign(std::string(feed_id),
                            Held{offer_number, price_cents, details_hash, image_link_hash, withdrawn, false});
    offered_ += !withdrawn;
}

ImportDecisions::Decision ImportDecisions::decide(const FeedItem& item, std::int64_t new_number)
{
    Decision d;
    // A new id stays in the map too, so that a repeat of it later is caught.
    const auto [it, added] =
        by_id_.try_emplace(item.id, Held{new_number, item.price_cents, 0, 0, false, true});
    if (added) {
        d.verdict = Verdict::Added;
        d.offer_number = new_number;
        d.picture = !item.image_link.empty();
        ++outcome_.added;
        return d;
    }
    Held& h = it->second;
    if (h.seen) {
        d.verdict = Verdict::Repeated;
        return d;
    }
    h.seen = true;
    d.offer_number = h.offer_number;
    d.price_changed = h.price_cents != item.price_cents;
    d.picture = !item.image_link.empty() && feed_image_link_hash(item.image_link) != h.image_link_hash;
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
    for (const auto& [id, h] : by_id_)
        if (!h.withdrawn && !h.seen)
            offers.push_back(h.offer_number);
    // In offer order, as the rows lie.
    std::sort(offers.begin(), offers.end());
    outcome_.withdrawn = std::int64_t(offers.size());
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
