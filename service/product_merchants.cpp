/*
 * Counts merchants per product in an open-addressed table with linear probing, where key 0 marks
 * an empty bucket. Each bucket holds one merchant and its offer count inline; further merchants go
 * into a (merchant, count) list in more_, reached through the bucket's 1-based more index, and
 * freed lists are recycled through free_more_. add grows the table to keep it at most half full,
 * and remove erases a bucket once its last offer is gone, shifting later entries back.
 */
#include "service/product_merchants.h"

#include <algorithm>
#include <tuple>

namespace hh::service {

std::size_t ProductMerchants::bucket(std::uint64_t product) const
{
    // Masking needs a power-of-two size, which grow keeps by starting at 1024 and doubling.
    return std::size_t((product * 0x9E3779B97F4A7C15ull) >> 20) & (table_.size() - 1);
}

std::size_t ProductMerchants::find(std::uint64_t product) const
{
    const std::size_t mask = table_.size() - 1;
    std::size_t b = bucket(product);
    // The loop ends because the table is never full.
    while (table_[b].key != 0 && table_[b].key != product)
        b = (b + 1) & mask;
    return b;
}

void ProductMerchants::grow()
{
    std::vector<Product> old(std::max<std::size_t>(1024, table_.size() * 2));
    old.swap(table_);
    // Each entry is reinserted into the fresh table; used_ stays the same.
    for (const Product& p : old)
        if (p.key != 0)
            table_[find(p.key)] = p;
}

void ProductMerchants::erase(std::size_t at)
{
    const std::size_t mask = table_.size() - 1;
    table_[at] = Product();
    --used_;
    for (std::size_t b = (at + 1) & mask; table_[b].key != 0; b = (b + 1) & mask) {
        // A product may move back into the hole when its home is not between the hole
        // and where it lies.
        const std::size_t home = bucket(table_[b].key);
        // Both sides are wrapped distances: a hole at 10 with an entry at 12 whose home is 9 gives
        // 3 ≥ 2, so the entry moves; a home of 11 gives 1 < 2, so it stays.
        if (((b - home) & mask) >= ((b - at) & mask)) {
            table_[at] = table_[b];
            table_[b] = Product();
            at = b;
        }
    }
}

ProductMerchants::MerchantOffers& ProductMerchants::more_of(Product& p)
{
    if (p.more == 0) {
        if (!free_more_.empty()) {
            p.more = free_more_.back();
            free_more_.pop_back();
        } else {
            more_.emplace_back();
            p.more = std::uint32_t(more_.size());
        }
    }
    return more_[p.more - 1];
}

void ProductMerchants::drop_more(Product& p)
{
    if (p.more == 0)
        return;
    // Swapping with an empty vector releases the list's memory before its slot is reused.
    MerchantOffers().swap(more_[p.more - 1]);
    free_more_.push_back(p.more);
    p.more = 0;
}

void ProductMerchants::add(std::uint64_t product, std::uint32_t merchant)
{
    if (product == 0)
        return;
    // At most half full, so runs stay short.
    if ((used_ + 1) * 2 > table_.size())
        grow();
    Product& o = table_[find(product)];
    if (o.key == 0) {
        o.key = product;
        ++used_;
    }
    // The inline place serves a first offer, or another offer from the same merchant.
    if (o.offers == 0 || o.merchant == merchant) {
        o.merchant = merchant;
        ++o.offers;
        return;
    }
    auto& more = more_of(o);
    const auto it = std::find_if(more.begin(), more.end(), [merchant](const auto& m) { return m.first == merchant; });
    if (it != more.end())
        ++it->second;
    else
        more.emplace_back(merchant, 1);
}

void ProductMerchants::remove(std::uint64_t product, std::uint32_t merchant)
{
    if (product == 0 || table_.empty())
        return;
    const std::size_t at = find(product);
    Product& o = table_[at];
    if (o.key == 0)
        return;
    if (o.offers > 0 && o.merchant == merchant) {
        --o.offers;
    } else if (o.more != 0) {
        auto& more = more_[o.more - 1];
        const auto it = std::find_if(more.begin(), more.end(), [merchant](const auto& m) { return m.first == merchant; });
        if (it != more.end() && --it->second == 0)
            more.erase(it);
    }
    // The inline place goes to a merchant of the rest when its own has no offer left.
    if (o.offers == 0 && o.more != 0 && !more_[o.more - 1].empty()) {
        std::tie(o.merchant, o.offers) = more_[o.more - 1].back();
        more_[o.more - 1].pop_back();
    }
    if (o.more != 0 && more_[o.more - 1].empty())
        drop_more(o);
    // This is reached only when no merchant is left, since any remaining merchant was just
    // promoted inline.
    if (o.offers == 0)
        erase(at);
}

int ProductMerchants::merchants(std::uint64_t product) const
{
    if (product == 0 || table_.empty())
        return 0;
    const Product& o = table_[find(product)];
    if (o.key == 0)
        return 0;
    // The inline merchant always counts, because a bucket with no offers is erased.
    return 1 + (o.more != 0 ? int(more_[o.more - 1].size()) : 0);
}

}  // namespace hh::service
