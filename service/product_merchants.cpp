#include "service/product_merchants.h"

#include <algorithm>

namespace hh::service {

void ProductMerchants::add(std::uint64_t product, std::uint32_t merchant)
{
    if (product == 0)
        return;
    Offers& o = products_[product];
    if (o.offers == 0 || o.merchant == merchant) {
        o.merchant = merchant;
        ++o.offers;
        return;
    }
    if (!o.more)
        o.more = std::make_unique<std::vector<std::pair<std::uint32_t, std::uint32_t>>>();
    const auto it = std::find_if(o.more->begin(), o.more->end(), [merchant](const auto& m) { return m.first == merchant; });
    if (it != o.more->end())
        ++it->second;
    else
        o.more->emplace_back(merchant, 1);
}

void ProductMerchants::remove(std::uint64_t product, std::uint32_t merchant)
{
    const auto found = products_.find(product);
    if (found == products_.end())
        return;
    Offers& o = found->second;
    if (o.offers > 0 && o.merchant == merchant) {
        --o.offers;
    } else if (o.more) {
        const auto it =
            std::find_if(o.more->begin(), o.more->end(), [merchant](const auto& m) { return m.first == merchant; });
        if (it != o.more->end() && --it->second == 0)
            o.more->erase(it);
    }
    // The inline place goes to a merchant of the rest when its own has no offer left.
    if (o.offers == 0 && o.more && !o.more->empty()) {
        std::tie(o.merchant, o.offers) = o.more->back();
        o.more->pop_back();
    }
    if (o.more && o.more->empty())
        o.more.reset();
    if (o.offers == 0)
        products_.erase(found);
}

int ProductMerchants::merchants(std::uint64_t product) const
{
    const auto found = products_.find(product);
    if (found == products_.end())
        return 0;
    return 1 + (found->second.more ? int(found->second.more->size()) : 0);
}

} // namespace hh::service
