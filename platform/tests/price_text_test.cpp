/*
 * Tests for turning the price cells of a stored page into display text. page_price_fen reads only
 * plain non-negative decimals with at most two places into fen. price_text shows an amount with
 * the ￥ sign. decimal_difference reckons the gap between two prices exactly in decimal,
 * current_price_text labels a change, and price_range_tip builds a tip from the lowest and highest
 * cells; popularity_text picks its wording from the merchant cell.
 */
#include "platform/price_text.h"
#include "platform/page_price.h"

#include <gtest/gtest.h>

using namespace hh;

namespace {

TEST(PriceText, PricesInYuan)
{
    const struct {
        const char* jg;
        const char* shown;
    } cases[] = {
        {"199", "￥199.00"}, {"199.5", "￥199.5"}, {"199.00", "￥199.00"}, {"", ""}, {"0", "￥0.00"},
        {" 12.3 ", "￥12.3"},
        // No "￥" over what is no price.
        {"NaN", ""}, {"inf", ""}, {"-5", ""}, {"1e308", ""}, {"1\xEF\xBF\xBD" "2", ""}, {"1.234", ""},
    };
    // Whole amounts gain ".00", one decimal place is shown as written and surrounding spaces are
    // trimmed. Anything that is not a plain price, such as three decimals or an exponent, shows
    // nothing.
    for (const auto& c : cases)
        EXPECT_EQ(price_text(QString::fromUtf8(c.jg)), QString::fromUtf8(c.shown)) << c.jg;
}

TEST(PagePrice, OnlyPlainPricesAreRead)
{
    const struct {
        const char* text;
        std::optional<qint64> fen;
    } cases[] = {
        {"199", 19900}, {"199.5", 19950}, {"199.05", 19905}, {"0", 0}, {"0.01", 1}, {" 7 ", 700},
        {"007.10", 710}, {"999999999.99", 99999999999}, {"0001000000", 100000000},
        // Not finite, negative, signed, an exponent, a third decimal, a billion and up.
        {"NaN", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"-inf", std::nullopt},
        {"-5", std::nullopt}, {"+5", std::nullopt}, {"-0", std::nullopt}, {"1e308", std::nullopt},
        {"1E2", std::nullopt}, {"1.234", std::nullopt}, {"1000000000", std::nullopt},
        {"99999999999999999999", std::nullopt},
        // Shapes no page writes, and cells the decoder or a NUL byte left broken.
        {"", std::nullopt}, {" ", std::nullopt}, {".", std::nullopt}, {".5", std::nullopt}, {"5.", std::nullopt},
        {"1.2.3", std::nullopt}, {"1,299", std::nullopt}, {"2 0", std::nullopt}, {"0x10", std::nullopt},
        {"\xEF\xBC\x91\xEF\xBC\x92", std::nullopt},                 // full-width digits
        {"1\xEF\xBF\xBD" "2", std::nullopt},                       // an undecodable byte
        {"\xEF\xBF\xA5" "5", std::nullopt},                       // a currency sign
    };
    // Fen are hundredths of a yuan: "199.05" gives 19905. Leading zeros and surrounding spaces are
    // accepted. "999999999.99" gives 99999999999, while 1000000000 yuan and up are refused.
    for (const auto& c : cases)
        EXPECT_EQ(page_price_fen(QString::fromUtf8(c.text)), c.fen) << c.text;
}

TEST(PriceText, PopularityByMerchant)
{
    const struct {
        const char* rc;
        const char* sjlx;
        const char* shown;
    } cases[] = {
        {"1523", "淘宝网", "销量1523笔"},   {"1523", "天猫商城", "销量1523笔"}, {"1523", "京东商城", "评论1523条"},
        {"1523", "亚马逊", "评论1523条"},   {"1523", "当当网", "评论1523条"},   {"1523", "苏宁易购", "评论1523条"},
        {"1523", "1号店", "评论1523条"},    {"1523", "凡客诚品", ""},           {"1523", "", ""},
        {"", "淘宝网", ""},                 {"1523", "淘宝", ""},
    };
    // Two merchant names give a sales count and several others a review count. Any other name,
    // even a shortened form of a listed one, gives nothing, and so does an empty rc.
    for (const auto& c : cases)
        EXPECT_EQ(popularity_text(QString::fromUtf8(c.rc), QString::fromUtf8(c.sjlx)), QString::fromUtf8(c.shown))
            << c.rc << " " << c.sjlx;
}

TEST(PriceText, ExactDecimalDifference)
{
    const struct {
        const char* a;
        const char* b;
        const char* amount;
    } cases[] = {
        {"120", "99.5", "20.5"},
        {"100", "80", "20"},
        {"80", "100", "20"},
        {"0.3", "0.1", "0.2"},   // binary floating point would give 0.19999999999999998
        {"10.10", "0.1", "10"},
        {"-5", "5", "10"},
        {"5", "5.000", "0"},
        {"0.1234567890123456", "0", "0.123456789012346"},   // 16 significant digits, rounded to 15
        {"999999999999999.95", "0", "1000000000000000"},
        {"123456789012345678", "0", "123456789012346000"},
    };
    for (const auto& c : cases) {
        const auto amount = decimal_difference(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        ASSERT_TRUE(amount.has_value()) << c.a << " " << c.b;
        // The result is the absolute gap with trailing zeros dropped and at most 15 significant
        // digits, rounded and written without an exponent: "123456789012345678" becomes
        // "123456789012346000".
        EXPECT_EQ(*amount, QString::fromUtf8(c.amount)) << c.a << " " << c.b;
    }
    // Only plain decimals are read here: even a leading space, a bare sign or a comma yields no
    // value.
    for (const char* bad : {"", "abc", "1.2.3", "1e5", " 1", "+", ".", "1,5"})
        EXPECT_FALSE(decimal_difference(QString::fromUtf8(bad), "1").has_value()) << bad;
}

TEST(PriceText, CurrentPriceWithItsChange)
{
    const struct {
        const char* scjg;
        const char* gxjg;
        PriceChange::Kind kind;
        const char* text;
    } cases[] = {
        {"120", "100", PriceChange::Down, "￥100.00，降价￥20.00"},
        {"80", "100", PriceChange::Up, "￥100.00，涨价￥20.00"},
        {"89.5", "99.5", PriceChange::Up, "￥99.5，涨价￥10"},
        {"120.5", "100", PriceChange::Down, "￥100.00，降价￥20.5"},
        {"99.5", "120", PriceChange::Up, "￥120.00，涨价￥20.5"},
        {"100", "100", PriceChange::Equal, ""},
        {"100.00", "100", PriceChange::Equal, ""},
        // Not decimal numbers, or no stored price: the cell keeps the bare text.
        {"", "100", PriceChange::Invalid, ""},
        {"abc", "100", PriceChange::Invalid, ""},
        {"100", "1O0", PriceChange::Invalid, ""},
        {"100", "", PriceChange::Invalid, ""},
        {"1.2.3", "5", PriceChange::Invalid, ""},
        // Nothing a price cannot be: no change is reckoned from it.
        {"0", "0.1234567890123456", PriceChange::Invalid, ""},
        {"100", "NaN", PriceChange::Invalid, ""},
        {"-5", "100", PriceChange::Invalid, ""},
        {"100", "1e308", PriceChange::Invalid, ""},
    };
    for (const auto& c : cases) {
        const PriceChange change = current_price_text(QString::fromUtf8(c.scjg), QString::fromUtf8(c.gxjg));
        // Down means gxjg is below scjg. The text is the new price as price_text shows it, then
        // the gap with a ￥ sign. Equal prices give no text. A side that is no valid price gives
        // Invalid, as "0.1234567890123456" does with its extra decimals.
        EXPECT_EQ(change.kind, c.kind) << c.scjg << " -> " << c.gxjg;
        EXPECT_EQ(change.text, QString::fromUtf8(c.text)) << c.scjg << " -> " << c.gxjg;
    }
}

TEST(PriceText, LowestAndHighestSinceStored)
{
    const struct {
        const char* lowest;
        const char* highest;
        const char* tip;
    } cases[] = {
        {"89.5", "99.5", "收藏后最低价：￥89.5\n收藏后最高价：￥99.5"},
        {"89", "120", "收藏后最低价：￥89.00\n收藏后最高价：￥120.00"},
        {"0", "0.5", "收藏后最低价：￥0.00\n收藏后最高价：￥0.5"},
        // An older page has neither cell; a broken cell gives no line of its own.
        {"", "", ""},
        {"89.5", "", "收藏后最低价：￥89.5"},
        {"", "99", "收藏后最高价：￥99.00"},
        {"abc", "99", "收藏后最高价：￥99.00"},
        {"-1", "1.2.3", ""},
        {"+5", " 5 ", "收藏后最高价：￥5.00"},
        {"NaN", "1e308", ""},
        {"<b>5</b>", "5", "收藏后最高价：￥5.00"},
    };
    // A line appears only for a cell that is a valid price: "+5" and "<b>5</b>" lose their line
    // while " 5 " keeps it, and two lines are joined by a newline.
    for (const auto& c : cases)
        EXPECT_EQ(price_range_tip({QString::fromUtf8(c.lowest), QString::fromUtf8(c.highest)}),
                  QString::fromUtf8(c.tip))
            << c.lowest << " / " << c.highest;
}

} // namespace
