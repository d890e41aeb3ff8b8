/*
 * Checks three cell-text helpers against tables of cases: decode_references turning character
 * references into text once, whole_number accepting only an exact signed 64-bit integer, and
 * day_number and today_number counting days. Each parameterized suite passes UTF-8 literals
 * through QString::fromUtf8 and compares the result with the expected value. The test for today
 * runs a shared table of zone moments through a fixed clock, so its result does not depend on the
 * real time or the machine's zone.
 */
#include "platform/cell_text.h"
#include "testing/zone_moments.h"

#include <gtest/gtest.h>

using namespace hh;

namespace {

struct DecodeCase {
    const char* in;
    const char* out;
};

class DecodeReferences : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeReferences, Decodes)
{
    // Both sides become QStrings, so non-ASCII cases such as 文字 are compared as decoded text, not
    // as bytes.
    EXPECT_EQ(decode_references(QString::fromUtf8(GetParam().in)), QString::fromUtf8(GetParam().out));
}

// The nbsp case splits its literal after \xA0 because otherwise b would be read as part of the hex
// escape. The remaining cases show that upper-case X is accepted for hex, &copy; is not decoded,
// and code point 0 and anything above 0x10FFFF stay as written.
INSTANTIATE_TEST_SUITE_P(Cells, DecodeReferences,
                         ::testing::Values(DecodeCase{"", ""}, DecodeCase{"plain 文字", "plain 文字"},
                                           DecodeCase{"A &amp; B", "A & B"},
                                           DecodeCase{"&lt;b&gt;x&lt;/b&gt;", "<b>x</b>"},
                                           DecodeCase{"a=1&amp;b=2&amp;c=3", "a=1&b=2&c=3"},
                                           DecodeCase{"&quot;q&quot; &apos;s&apos;", "\"q\" 's'"},
                                           DecodeCase{"a&nbsp;b", "a\xC2\xA0" "b"},
                                           DecodeCase{"&#38;&#x26;&#X4E2D;", "&&中"},
                                           // decoded once: an escaped reference stays a reference
                                           DecodeCase{"&amp;amp;", "&amp;"},
                                           // unknown, unterminated, empty or out-of-range references stay
                                           DecodeCase{"&copy; &foo; R&D &amp", "&copy; &foo; R&D &amp"},
                                           DecodeCase{"&; &#; &#0; &#x110000;", "&; &#; &#0; &#x110000;"},
                                           DecodeCase{"a & b; c", "a & b; c"}));

struct NumberCase {
    const char* in;
    // nullopt marks text that is not a whole number.
    std::optional<qint64> out;
};

class WholeNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(WholeNumber, Parses)
{
    EXPECT_EQ(whole_number(QString::fromUtf8(GetParam().in)), GetParam().out);
}

// Blanks on either side, fractions and full-width digits are all refused. 2^63-1 parses, and one
// more is refused as overflow rather than wrapping.
INSTANTIATE_TEST_SUITE_P(Cells, WholeNumber,
                         ::testing::Values(NumberCase{"857", 857}, NumberCase{"0", 0}, NumberCase{"-12", -12},
                                           NumberCase{"+7", 7}, NumberCase{"", std::nullopt},
                                           NumberCase{"-", std::nullopt}, NumberCase{" 5", std::nullopt},
                                           NumberCase{"5 ", std::nullopt}, NumberCase{"12a", std::nullopt},
                                           NumberCase{"1.5", std::nullopt}, NumberCase{"０１", std::nullopt},
                                           NumberCase{"9223372036854775807", Q_INT64_C(9223372036854775807)},
                                           NumberCase{"9223372036854775808", std::nullopt}));

TEST(DayNumber, CountsFromTheLastDaysOf1899)
{
    EXPECT_EQ(day_number(QDate(2013, 1, 1)), 41275);
    EXPECT_EQ(day_number(QDate(1899, 12, 30)), 0);
    // Counting from 30 December 1899 as day 0, 31 January 1900 is day 32 and 28 February is day
    // 60. 1900 has no 29 February, so 1 March is day 61.
    EXPECT_EQ(day_number(QDate(1900, 3, 1)), 61);
}

// Today is the zone's calendar day of the clock's moment, not the wall clock's or UTC's.
TEST(DayNumber, TodayIsTheZonesDayOfTheClocksMoment)
{
    for (const hh::testing::ZoneMoment& m : hh::testing::kZoneMoments) {
        const QTimeZone zone(m.zone);
        // ASSERT ends the whole test at the first zone ID this system does not know.
        ASSERT_TRUE(zone.isValid()) << m.zone;
        const FixedClock clock(m.utc_ms);
        // The expected value goes through day_number as well, so this checks only which calendar
        // day today_number picks.
        EXPECT_EQ(today_number(clock, zone), day_number(QDate::fromString(m.local_date, Qt::ISODate)))
            << m.zone << ", " << m.what;
    }
}

} // namespace
