// The result query's statement for the merchant boxes.
#include "search/merchant_filter.h"

#include <gtest/gtest.h>

using namespace hh;

namespace {

TEST(MerchantFilter, StatementForTheBoxes)
{
    using Boxes = std::array<bool, 8>;
    const struct {
        const char* name;
        Boxes boxes;
        QString statement;
    } cases[] = {
        {"all", {true, true, true, true, true, true, true, true}, "select * from cxnr order by jg"},
        {"all with merchants off", {true, false, false, false, false, false, false, false},
         "select * from cxnr order by jg"},
        {"taobao and jd", {false, true, false, true, false, false, false, false},
         QStringLiteral("select * from cxnr where sjlx=\"淘宝网\"  or sjlx=\"京东商城\"  order by jg")},
        {"only 1hd", {false, false, false, false, false, false, false, true},
         QStringLiteral("select * from cxnr where sjlx=\"1号店\"  order by jg")},
        {"seven merchants without all", {false, true, true, true, true, true, true, true},
         QStringLiteral("select * from cxnr where sjlx=\"淘宝网\"  or sjlx=\"天猫商城\"  or sjlx=\"京东商城\"  or "
                        "sjlx=\"亚马逊\"  or sjlx=\"当当网\"  or sjlx=\"苏宁易购\"  or sjlx=\"1号店\"  order by jg")},
        {"nothing", {false, false, false, false, false, false, false, false},
         QStringLiteral("select * from cxnr where sjlx=\"全部\" order by jg")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(merchant_statement(c.boxes), c.statement) << c.name;
}

TEST(MerchantFilter, MerchantOfEachBox)
{
    const char* expected[] = {"", "淘宝网", "天猫商城", "京东商城", "亚马逊", "当当网", "苏宁易购", "1号店", ""};
    for (int box = 0; box <= 8; ++box)
        EXPECT_EQ(merchant_of_box(box), QString::fromUtf8(expected[box])) << box;
    EXPECT_EQ(merchant_of_box(-1), QString());
}

} // namespace
