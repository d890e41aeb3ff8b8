// The merchants the boxes tick, and the rows the results table's owner gives for them from
// a stored page.
#include "search/merchant_filter.h"

#include "store/results_store.h"
#include "store/results_table.h"
#include "testing/client_rig.h"

#include <gtest/gtest.h>

using namespace hh;

namespace {

using Boxes = std::array<bool, 8>;

// Box 0 is the all box: ticked, it gives no merchant list whatever else is ticked. Otherwise boxes
// 1 to 7 give their merchants in box order. With no box ticked the list is empty, and an empty
// list selects no row.
const struct {
    const char* name;
    Boxes boxes;
    std::optional<QStringList> merchants;   // none: every row
    QStringList rows;        // the product codes selected, cheapest first
} kCases[] = {
    {"all", {true, true, true, true, true, true, true, true}, std::nullopt, {"J", "D", "T", "A"}},
    {"all with merchants off", {true, false, false, false, false, false, false, false}, std::nullopt, {"J", "D", "T", "A"}},
    {"taobao and jd", {false, true, false, true, false, false, false, false}, QStringList{"淘宝网", "京东商城"}, {"J", "T"}},
    {"only 1hd", {false, false, false, false, false, false, false, true}, QStringList{"1号店"}, {}},
    {"seven merchants without all",
     {false, true, true, true, true, true, true, true},
     QStringList{"淘宝网", "天猫商城", "京东商城", "亚马逊", "当当网", "苏宁易购", "1号店"},
     {"J", "D", "T"}},
    {"nothing", {false, false, false, false, false, false, false, false}, QStringList(), {}},
};

TEST(MerchantFilter, TicksTheMerchantsOfTheBoxes)
{
    for (const auto& c : kCases)
        EXPECT_EQ(ticked_merchants(c.boxes), c.merchants) << c.name;
}

TEST(MerchantFilter, SelectsTheRowsOfTheTickedMerchantsCheapestFirst)
{
    hh::testing::ClientRig rig;
    const struct {
        const char* code;
        const char* price;
        const char* merchant;
    } rows[] = {{"T", "30", "淘宝网"}, {"J", "10", "京东商城"}, {"D", "20", "当当网"}, {"A", "40", "凡客诚品"},
                // A merchant that would end the statement were it spelt into it.
                {"Q", "50", "x\") or 1=1 --"}};
    // Five rows are written straight into the table, priced 10 to 50. 凡客诚品 has no box, so only the
    // unfiltered cases select A.
    for (const auto& r : rows)
        rig.db->exec("insert into cxnr (cph, jg, sjlx) values (?, ?, ?)",
                     {QString::fromUtf8(r.code), QString::fromUtf8(r.price), QString::fromUtf8(r.merchant)});
    ResultsStore store(*rig.db);
    for (const auto& c : kCases) {
        QStringList codes;
        // Rows are sorted by the price column, and with the third field false they come back
        // cheapest first, as the cases list them.
        for (const ResultRow& row : store.rows({ticked_merchants(c.boxes), QString(results_table::price), false}))
            codes << row.product_code;
        QStringList expected = c.rows;
        // With no merchant list every row comes back, so Q, dearest at 50, ends the list. Under
        // any merchant list Q is absent, so the quote and comment in its merchant text changed
        // nothing.
        if (!c.merchants)
            expected << "Q";
        EXPECT_EQ(codes, expected) << c.name;
    }
}

// Box 0 (the all box), box 8 past the last and -1 give no merchant.
TEST(MerchantFilter, MerchantOfEachBox)
{
    const char* expected[] = {"", "淘宝网", "天猫商城", "京东商城", "亚马逊", "当当网", "苏宁易购", "1号店", ""};
    for (int box = 0; box <= 8; ++box)
        EXPECT_EQ(merchant_of_box(box), QString::fromUtf8(expected[box])) << box;
    EXPECT_EQ(merchant_of_box(-1), QString());
}

} // namespace
