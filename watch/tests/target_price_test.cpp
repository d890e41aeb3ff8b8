// What a user may type as a target price, and the page prices the checks compare with it.
#include "platform/price_text.h"
#include "watch/target_price.h"

#include <gtest/gtest.h>

using namespace hh;

namespace {

struct InputCase {
    const char* text;
    TargetPriceInput::Error error;
    qint64 fen;   // when accepted
};

// gtest prints each parameter through this operator, so a failing row is named by its text in
// quotes, e.g. "199.999", rather than by the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const InputCase& c)
{
    return os << '"' << c.text << '"';
}

class TargetPriceInputTest : public ::testing::TestWithParam<InputCase> {};

// Both sides of the contract are checked: accepted text gives ok(), the amount in fen and an empty
// message, and any refused text gives !ok() and a message that is never empty.
TEST_P(TargetPriceInputTest, AcceptsPricesToTheFenAndRefusesTheRestWithAMessage)
{
    const InputCase& c = GetParam();
    const TargetPriceInput r = parse_target_price(QString::fromUtf8(c.text));
    EXPECT_EQ(r.error, c.error);
    if (c.error == TargetPriceInput::None) {
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.fen, c.fen);
        EXPECT_TRUE(r.message.isEmpty());
    } else {
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.message.isEmpty());
    }
}

// Worked rows: "199.05" is 199 × 100 + 5 = 19905 fen, and "199.5" is 19950 because one decimal is
// tenths. Leading zeros, a ￥ or ¥ sign, a trailing 元, full-width digits and ideographic spaces are
// all accepted. A sign with no digits is Empty, while "$" is NotAPrice. "199.500" is refused even
// though its extra digit is zero. 999999999.99 is accepted and 1000000000 is TooLarge.
INSTANTIATE_TEST_SUITE_P(
    Table, TargetPriceInputTest,
    ::testing::Values(
        // valid
        InputCase{"199", TargetPriceInput::None, 19900}, InputCase{"199.5", TargetPriceInput::None, 19950},
        InputCase{"199.50", TargetPriceInput::None, 19950}, InputCase{"199.05", TargetPriceInput::None, 19905},
        InputCase{"0.01", TargetPriceInput::None, 1}, InputCase{"￥199", TargetPriceInput::None, 19900},
        InputCase{"¥ 88.8", TargetPriceInput::None, 8880}, InputCase{"199元", TargetPriceInput::None, 19900},
        InputCase{"  199\t", TargetPriceInput::None, 19900}, InputCase{"\u3000199\u3000", TargetPriceInput::None, 19900},
        InputCase{"１９９．５", TargetPriceInput::None, 19950}, InputCase{"007", TargetPriceInput::None, 700},
        InputCase{"999999999.99", TargetPriceInput::None, 99999999999},
        // empty
        InputCase{"", TargetPriceInput::Empty, 0}, InputCase{"   ", TargetPriceInput::Empty, 0},
        InputCase{"￥", TargetPriceInput::Empty, 0},
        // garbage
        InputCase{"abc", TargetPriceInput::NotAPrice, 0}, InputCase{"1,999", TargetPriceInput::NotAPrice, 0},
        InputCase{"19 9", TargetPriceInput::NotAPrice, 0}, InputCase{"1.2.3", TargetPriceInput::NotAPrice, 0},
        InputCase{".5", TargetPriceInput::NotAPrice, 0}, InputCase{"5.", TargetPriceInput::NotAPrice, 0},
        InputCase{"+5", TargetPriceInput::NotAPrice, 0}, InputCase{"1e3", TargetPriceInput::NotAPrice, 0},
        InputCase{"-abc", TargetPriceInput::NotAPrice, 0}, InputCase{"$199", TargetPriceInput::NotAPrice, 0},
        // negative
        InputCase{"-5", TargetPriceInput::Negative, 0}, InputCase{"-0.5", TargetPriceInput::Negative, 0},
        InputCase{"￥-199", TargetPriceInput::Negative, 0}, InputCase{"－１", TargetPriceInput::Negative, 0},
        // too many decimals
        InputCase{"199.999", TargetPriceInput::TooManyDecimals, 0},
        InputCase{"199.500", TargetPriceInput::TooManyDecimals, 0},
        // zero and too large
        InputCase{"0", TargetPriceInput::Zero, 0}, InputCase{"0.00", TargetPriceInput::Zero, 0},
        InputCase{"1000000000", TargetPriceInput::TooLarge, 0}));

// The message quotes the trimmed text, so " abc " shows as “abc”. Text longer than the cut keeps
// its first 20 characters and an ellipsis: 200 x's give 20 x's followed by "…".
TEST(TargetPriceInput, MessagesSayWhatIsWrongAndShowTheText)
{
    EXPECT_EQ(parse_target_price("").message, QStringLiteral("请输入目标价，例如 199 或 199.50。"));
    EXPECT_EQ(parse_target_price(" abc ").message, QStringLiteral("“abc”不是价格。请只输入数字，例如 199 或 199.50。"));
    EXPECT_EQ(parse_target_price("-5").message, QStringLiteral("目标价不能是负数。"));
    EXPECT_EQ(parse_target_price("1.234").message, QStringLiteral("目标价最多两位小数（精确到分），例如 199.99。"));
    // A pasted page does not make the message a page long.
    EXPECT_EQ(parse_target_price(QString(200, u'x')).message,
              QStringLiteral("“%1…”不是价格。请只输入数字，例如 199 或 199.50。").arg(QString(20, u'x')));
}

// Prices read from pages are stricter than typed ones and return nullopt on refusal. No currency
// sign, minus sign, comma or third decimal is allowed. Surrounding spaces are trimmed (" 12 "
// gives 1200), and "0" gives 0 fen, although zero is refused as a target.
TEST(PagePrice, TakesOnlyWhatThePagesWrite)
{
    const struct {
        const char* text;
        std::optional<qint64> fen;
    } cases[] = {{"2999", 299900}, {"199.5", 19950}, {"88.85", 8885}, {" 12 ", 1200}, {"0", 0},
                 {"", std::nullopt}, {"1.234", std::nullopt}, {"-3", std::nullopt}, {"￥5", std::nullopt},
                 {"abc", std::nullopt}, {"1,5", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(page_price_fen(QString::fromUtf8(c.text)), c.fen) << c.text;
}

// fen_text drops trailing zeros of the fraction (19900 gives "199", 19950 gives "199.5").
// price_text then adds ￥ and pads whole amounts to ".00", but leaves one-decimal amounts as they
// are.
TEST(PagePrice, FenTextIsThePagesShortFormAndGivesTheGridStyle)
{
    const struct {
        qint64 fen;
        const char* text;
        const char* grid;
    } cases[] = {{19900, "199", "￥199.00"}, {19950, "199.5", "￥199.5"}, {19905, "199.05", "￥199.05"},
                 {1, "0.01", "￥0.01"},      {0, "0", "￥0.00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(fen_text(c.fen), QString::fromUtf8(c.text));
        EXPECT_EQ(price_text(fen_text(c.fen)), QString::fromUtf8(c.grid));
    }
}

} // namespace
