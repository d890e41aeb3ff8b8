// The product table against the plain rule it keeps: per product, the merchants with an
// offer of it on offer. Many products crowd a small table, so adds and removals run
// through long runs of neighbouring buckets, where a removal must not hide the rest.
#include "service/product_merchants.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace hh::service {
namespace {

class Rule {
public:
    void add(std::uint64_t product, std::uint32_t merchant)
    {
        if (product != 0)
            ++offers_[product][merchant];
    }
    void remove(std::uint64_t product, std::uint32_t merchant)
    {
        const auto p = offers_.find(product);
        if (p == offers_.end())
            return;
        const auto m = p->second.find(merchant);
        if (m != p->second.end() && --m->second == 0)
            p->second.erase(m);
        if (p->second.empty())
            offers_.erase(p);
    }
    int merchants(std::uint64_t product) const
    {
        const auto p = offers_.find(product);
        return p == offers_.end() ? 0 : int(p->second.size());
    }

private:
    std::map<std::uint64_t, std::map<std::uint32_t, int>> offers_;
};

TEST(ProductMerchantsTest, CountsMerchantsAsTheRuleDoesThroughAddsAndRemovals)
{
    ProductMerchants table;
    Rule rule;
    std::mt19937_64 random(23);
    // Few products, so the same ones come and go; product 0 is none.
    std::uniform_int_distribution<std::uint64_t> product(0, 3000);
    std::uniform_int_distribution<std::uint32_t> merchant(1, 5);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> held;
    for (int step = 0; step < 200000; ++step) {
        if (held.empty() || random() % 3 != 0) {
            // Products spread like hashes, and a run of equal low bits besides.
            const std::uint64_t p = step % 7 == 0 ? product(random) << 32 : product(random) * 0x9E3779B97F4A7C15ull;
            const std::uint32_t m = merchant(random);
            table.add(p, m);
            rule.add(p, m);
            if (p != 0)
                held.emplace_back(p, m);
        } else {
            const std::size_t k = random() % held.size();
            table.remove(held[k].first, held[k].second);
            rule.remove(held[k].first, held[k].second);
            held[k] = held.back();
            held.pop_back();
        }
        if (step % 997 == 0) {
            for (const auto& [p, m] : held)
                ASSERT_EQ(table.merchants(p), rule.merchants(p)) << "step " << step << " product " << p;
        }
    }
    while (!held.empty()) {
        table.remove(held.back().first, held.back().second);
        rule.remove(held.back().first, held.back().second);
        const auto p = held.back().first;
        held.pop_back();
        ASSERT_EQ(table.merchants(p), rule.merchants(p));
    }
    EXPECT_EQ(table.merchants(0), 0);
}

TEST(ProductMerchantsTest, RemovingWhatWasNeverAddedChangesNothing)
{
    ProductMerchants table;
    table.remove(7, 1);
    table.add(7, 1);
    table.add(7, 2);
    table.remove(7, 3);
    table.remove(8, 1);
    table.remove(0, 1);
    EXPECT_EQ(table.merchants(7), 2);
    table.remove(7, 1);
    EXPECT_EQ(table.merchants(7), 1);
    table.remove(7, 2);
    EXPECT_EQ(table.merchants(7), 0);
    table.add(0, 1);
    EXPECT_EQ(table.merchants(0), 0);
}

} // namespace
} // namespace hh::service
