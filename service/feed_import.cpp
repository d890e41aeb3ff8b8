#include "service/feed_import.h"

#include <unordered_map>
#include <unordered_set>

namespace hh::service {

ImportPlan plan_import(const std::vector<HeldFeedOffer>& held, const std::vector<FeedItem>& items,
                       const ImportOptions& options)
{
    ImportPlan plan;
    std::unordered_map<std::string_view, const HeldFeedOffer*> by_id;
    std::int64_t offered = 0;
    for (const auto& h : held) {
        by_id.emplace(h.feed_id, &h);
        offered += !h.withdrawn;
    }
    std::unordered_set<std::string_view> seen;
    for (const FeedItem& item : items) {
        seen.insert(item.id);
        const auto it = by_id.find(item.id);
        if (it == by_id.end()) {
            plan.added.push_back(&item);
            continue;
        }
        const HeldFeedOffer& h = *it->second;
        const bool price_changed = h.price_cents != item.price_cents;
        const bool details_changed = h.name != item.title || h.link != item.link || h.image_link != item.image_link ||
                                     h.availability != item.availability || h.brand != item.brand ||
                                     h.gtin != item.gtin || h.mpn != item.mpn;
        if (h.image_link != item.image_link && !item.image_link.empty())
            plan.outcome.pictures.push_back({feed_product_code(h.offer_number), item.image_link});
        if (price_changed || details_changed || h.withdrawn) {
            plan.changed.push_back({h.offer_number, &item, price_changed});
            plan.outcome.repriced += price_changed;
            plan.outcome.returned += h.withdrawn;
        } else {
            ++plan.outcome.unchanged;
        }
    }
    for (const auto& h : held)
        if (!h.withdrawn && !seen.count(h.feed_id))
            plan.withdrawn.push_back(h.offer_number);
    plan.outcome.added = std::int64_t(plan.added.size());
    plan.outcome.withdrawn = std::int64_t(plan.withdrawn.size());
    if (!options.allow_shrink && offered > 0 &&
        double(plan.withdrawn.size()) > options.max_withdrawn_share * double(offered))
        throw FeedRefused("the feed would withdraw " + std::to_string(plan.withdrawn.size()) + " of the merchant's " +
                          std::to_string(offered) + " offers at once; if that is meant, import it with --allow-shrink");
    return plan;
}

std::string feed_product_code(std::int64_t offer_number)
{
    return "FX" + std::to_string(offer_number);
}

} // namespace hh::service
