/*
 * Unit tests for the price parser and formatter and for the GBK text helpers. A table of price
 * texts is each read to cents or rejected, and fixed cases cover formatting. The GBK tests cover
 * round trips, strict conversions that throw EncodingError, numeric HTML references for characters
 * GBK lacks, decoding of query values, and percent and HTML escaping.
 */
#include "service/gbk.h"
#include "service/price.h"

#include <gtest/gtest.h>

namespace hh::service {
namespace {

struct PriceCase {
    const char* text;
    // Zero doubles as the rejected marker, so the table cannot expect a text to parse to zero
    // cents; "0" and "0.00" are therefore listed as texts that must be rejected.
    std::int64_t cents;  // 0: rejected
};

class ParsePrice : public ::testing::TestWithParam<PriceCase> {};

TEST_P(ParsePrice, ReadsOrRejects)
{
    const auto& c = GetParam();
    const auto cents = parse_price(c.text);
    if (c.cents == 0)
        EXPECT_FALSE(cents.has_value()) << c.text;
    else
        EXPECT_EQ(cents, c.cents) << c.text;
}

// The accepted shape is digits with at most two decimals, and a leading zero is allowed ("012"
// gives 1200 cents). Signs, exponents, spaces, a dot with nothing on one side, three decimals and
// "1234567890" are all refused.
INSTANTIATE_TEST_SUITE_P(Table, ParsePrice,
                         ::testing::Values(PriceCase{"2999", 299900}, PriceCase{"199.5", 19950},
                                           PriceCase{"199.50", 19950}, PriceCase{"0.01", 1},
                                           PriceCase{"012", 1200}, PriceCase{"0", 0}, PriceCase{"0.00", 0},
                                           PriceCase{"", 0}, PriceCase{"-5", 0}, PriceCase{"+5", 0},
                                           PriceCase{"1.234", 0}, PriceCase{"1.", 0}, PriceCase{".5", 0},
                                           PriceCase{"1e3", 0}, PriceCase{" 5", 0}, PriceCase{"abc", 0},
                                           PriceCase{"1234567890", 0}));

// A trailing zero decimal is dropped, and so is a whole zero fraction: 19950 gives "199.5", 299900
// gives "2999" and 10 gives "0.1".
TEST(FormatPrice, DropsZeroDecimals)
{
    EXPECT_EQ(format_price(299900), "2999");
    EXPECT_EQ(format_price(19950), "199.5");
    EXPECT_EQ(format_price(8885), "88.85");
    EXPECT_EQ(format_price(1), "0.01");
    EXPECT_EQ(format_price(10), "0.1");
}

TEST(Gbk, RoundTrips)
{
    const std::string text = "禾禾比价 H&M 正品★";
    const std::string gbk = utf8_to_gbk(text);
    // Only the first four output bytes are pinned down; the whole text must then come back
    // unchanged.
    EXPECT_EQ(gbk.substr(0, 4), "\xBA\xCC\xBA\xCC");
    EXPECT_EQ(gbk_to_utf8(gbk), text);
}

TEST(Gbk, StrictConversionsThrow)
{
    EXPECT_THROW(gbk_to_utf8("\xBA"), EncodingError);          // cut short
    EXPECT_THROW(utf8_to_gbk("\xF0\x9F\x98\x80"), EncodingError);  // no GBK form
    EXPECT_THROW(utf8_to_gbk("\xC3"), EncodingError);          // no UTF-8
}

TEST(Gbk, PagesReferToCharactersGbkLacks)
{
    // The four-byte UTF-8 character has no GBK form and becomes a decimal reference, while the
    // letters and the CJK character around it are converted as usual.
    EXPECT_EQ(utf8_to_gbk_html("a\xF0\x9F\x98\x80" "b禾"), "a&#128512;b\xBA\xCC");
}

TEST(Gbk, QueryValues)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"ipod", "ipod"},
        {"\xC1\xAC\xD2\xC2\xC8\xB9", "连衣裙"},        // GBK
        {"a\x81\x30\x81\x30", "a\xC2\x80"},              // GB18030 four-byte form
        {"连衣裙", "连衣裙"},                           // UTF-8 that is no GBK
        {"H&M", "H&M"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},            // neither
        {"", ""},
    };
    // Valid GBK is converted and UTF-8 that is no GBK is kept as is; a byte valid in neither
    // becomes the replacement character, and the bytes around it survive.
    for (const auto& c : cases)
        EXPECT_EQ(query_text(c.bytes), c.text) << c.text;
}

TEST(Gbk, PercentEncodeAndEscape)
{
    EXPECT_EQ(percent_encode("\xC1\xAC" "a&b c~"), "%C1%ACa%26b%20c~");
    EXPECT_EQ(html_escape("<a href=\"x\">H&M</a>"), "&lt;a href=&quot;x&quot;&gt;H&amp;M&lt;/a&gt;");
}

} // namespace
} // namespace hh::service
