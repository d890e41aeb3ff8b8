// The results query's statement for the merchant boxes: which merchants it binds, and the
// rows it selects from a stored page.
#include "search/merchant_filter.h"

#include "store/query.h"
#include "store/results_table.h"
#include "testing/client_rig.h"

#include <gtest/gtest.h>

using namespace hh;

namespace {

using Boxes = std::array<bool, 8>;

const struct {
    const char* name;
    Boxes boxes;
    QStringList merchants;   // bound; empty: every row
    QStringList rows;        // the product codes selected, cheapest first
} kCases[] = {
    {"all", {true, true, true, true, true, true, true, true}, {}, {"J", "D", "T", "A"}},
    {"all with merchants off", {true, false, false, false, false, false, false, false}, {}, {"J", "D", "T", "A"}},
    {"taobao and jd", {false, true, false, true, false, false, false, false}, {"淘宝网", "京东商城"}, {"J", "T"}},
    {"only 1hd", {false, false, false, false, false, false, false, true}, {"1号店"}, {}},
    {"seven merchants without all",
     {false, true, true, true, true, true, true, true},
     {"淘宝网", "天猫商城", "京东商城", "亚马逊", "当当网", "苏宁易购", "1号店"},
     {"J", "D", "T"}},
    {"nothing", {false, false, false, false, false, false, false, false}, {"全部"}, {}},
};

TEST(MerchantFilter, BindsTheTickedMerchants)
{
    for (const auto& c : kCases) {
        const BoundStatement filter = merchant_filter(c.boxes);
        QStringList bound;
        for (const QVariant& value : filter.params)
            bound << value.toString();
        EXPECT_EQ(bound, c.merchants) << c.name;
        // No merchant is ever spelt into the statement.
        for (const QString& merchant : c.merchants)
            EXPECT_FALSE(filter.sql.contains(merchant)) << c.name;
    }
}

TEST(MerchantFilter, SelectsTheRowsOfTheTickedMerchantsCheapestFirst)
{
    hh::testing::ClientRig rig;
    const struct {
        const char* code;
        const char* price;
        const char* merchant;
    } rows[] = {{"T", "30", "淘宝网"}, {"J", "10", "京东商城"}, {"D", "20", "当当网"}, {"A", "40", "凡客诚品"}};
    for (const auto& r : rows)
        rig.db->exec("insert into cxnr (cph, jg, sjlx) values (?, ?, ?)",
                     {QString::fromUtf8(r.code), QString::fromUtf8(r.price), QString::fromUtf8(r.merchant)});
    for (const auto& c : kCases) {
        const BoundStatement filter = merchant_filter(c.boxes);
        Query query(*rig.db, filter.sql);
        query.set_sql(filter.sql, filter.params);
        query.open();
        QStringList codes;
        for (int r = 0; r < query.record_count(); ++r)
            codes << query.text_at(r, results_table::product_code);
        EXPECT_EQ(codes, c.rows) << c.name;
    }
}

TEST(MerchantFilter, MerchantOfEachBox)
{
    const char* expected[] = {"", "淘宝网", "天猫商城", "京东商城", "亚马逊", "当当网", "苏宁易购", "1号店", ""};
    for (int box = 0; box <= 8; ++box)
        EXPECT_EQ(merchant_of_box(box), QString::fromUtf8(expected[box])) << box;
    EXPECT_EQ(merchant_of_box(-1), QString());
}

} // namespace
