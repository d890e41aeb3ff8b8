// The made-up past of a new catalogue and the questions asked of a price history.
#include "service/catalogue.h"
#include "service/price_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace hh::service {
namespace {

TEST(SeededHistory, IsAPlausiblePastEndingAtTodaysPrice)
{
    const auto offers = build_catalogue();
    size_t ending_low = 0;
    for (const auto& o : offers) {
        const auto past = seeded_history(o);
        ASSERT_GE(past.size(), 2u) << o.product_code;
        EXPECT_EQ(past.front().days_ago, kSeededDays) << o.product_code;
        EXPECT_GE(past.back().days_ago, 1) << o.product_code << ": nothing dated today or later";
        EXPECT_EQ(past.back().price_cents, o.price_cents) << o.product_code;
        std::int64_t lowest_before = past.front().price_cents;
        for (size_t i = 0; i < past.size(); ++i) {
            const auto& c = past[i];
            EXPECT_GT(c.price_cents, 0) << o.product_code;
            // Within a sensible band of today's price.
            EXPECT_LT(c.price_cents, o.price_cents * 4) << o.product_code;
            EXPECT_GT(c.price_cents * 4, o.price_cents) << o.product_code;
            EXPECT_GE(c.minute_of_day, 8 * 60) << o.product_code;
            EXPECT_LT(c.minute_of_day, 20 * 60) << o.product_code;
            if (i > 0) {
                EXPECT_LT(c.days_ago, past[i - 1].days_ago) << o.product_code << ": one change a day at most, oldest first";
                EXPECT_NE(c.price_cents, past[i - 1].price_cents) << o.product_code << ": every entry is a change";
                if (i + 1 < past.size())
                    lowest_before = std::min(lowest_before, c.price_cents);
            }
        }
        ending_low += o.price_cents <= lowest_before;
    }
    // Some offers are at the lowest price of their past, most are not.
    EXPECT_GT(ending_low, offers.size() / 10);
    EXPECT_LT(ending_low, offers.size() / 2);
}

TEST(SeededHistory, IsTheSameForTheSameOffer)
{
    const auto offers = build_catalogue();
    for (const size_t i : {size_t(0), size_t(500), offers.size() - 1}) {
        const auto a = seeded_history(offers[i]);
        const auto b = seeded_history(offers[i]);
        ASSERT_EQ(a.size(), b.size());
        for (size_t j = 0; j < a.size(); ++j) {
            EXPECT_EQ(a[j].days_ago, b[j].days_ago);
            EXPECT_EQ(a[j].price_cents, b[j].price_cents);
            EXPECT_EQ(a[j].minute_of_day, b[j].minute_of_day);
        }
    }
    // Neighbouring offers have pasts of their own.
    const auto first = seeded_history(offers[0]), second = seeded_history(offers[1]);
    EXPECT_FALSE(first.size() == second.size() && first.front().days_ago == second.front().days_ago &&
                 first[1].days_ago == second[1].days_ago);
}

TEST(PriceHistory, AtTheLowOfAWindow)
{
    const std::int64_t since = 20240101000000;
    struct Case {
        const char* name;
        std::vector<TimedPrice> history;
        std::int64_t current;
        bool low;
    };
    const Case cases[] = {
        {"no history", {}, 100, false},
        {"one price, unchanged", {{20230101000000, 100}}, 100, true},
        {"lower only before the window", {{20230101000000, 50}, {20230601000000, 100}}, 100, true},
        {"the price in effect when the window began counts", {{20231201000000, 90}, {20240201000000, 100}}, 100,
         false},
        {"a sale inside the window", {{20230101000000, 100}, {20240301000000, 80}, {20240310000000, 100}}, 100, false},
        {"cut below everything", {{20230101000000, 100}, {20240301000000, 80}, {20240601000000, 70}}, 70, true},
        {"a tie with the low", {{20240101000000, 70}, {20240301000000, 90}, {20240601000000, 70}}, 70, true},
        {"a change exactly at the window's start", {{20240101000000, 60}, {20240601000000, 70}}, 70, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(at_history_low(c.history, c.current, since), c.low) << c.name;
        // Answered ahead, the same for windows starting just before, at and after each change.
        const std::int64_t from = history_low_from(c.history, c.current);
        std::vector<std::int64_t> starts = {since, std::numeric_limits<std::int64_t>::min() + 1};
        for (const auto& point : c.history)
            starts.insert(starts.end(), {point.at_s - 1, point.at_s, point.at_s + 1});
        for (const std::int64_t start : starts)
            EXPECT_EQ(start >= from, at_history_low(c.history, c.current, start)) << c.name << " from " << start;
    }
}

} // namespace
} // namespace hh::service
