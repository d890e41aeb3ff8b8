// Instants and local times, with the zone and the moment pinned: the minutes around
// local midnight, both DST changes of America/New_York in 2026, and a zone without DST.
#include "pinned_zone.h"
#include "service/instant.h"
#include "service/price_history.h"

#include <gtest/gtest.h>

#include <set>

namespace hh::service {
namespace {

using test::PinnedZone;

constexpr const char* kNewYork = "America/New_York";
constexpr const char* kShanghai = "Asia/Shanghai";
constexpr const char* kUtc = "UTC";

// Turns stored-form UTC text into seconds since the epoch. A text that fails to parse records a
// test failure and yields 0, so a mistyped case fails loudly instead of matching by chance.
std::int64_t utc(const char* stored)
{
    const auto s = parse_stored_time(stored);
    EXPECT_TRUE(s) << stored;
    return s.value_or(0);
}

TEST(Instant, StoredTextRoundTripsAndRefusesOtherShapes)
{
    // 1781529600 is 20619 whole days (2026-06-15) plus 48000 seconds (13:20). The refused shapes
    // are a space separator, no Z, no seconds, month 13, empty text and a non-digit in the year.
    EXPECT_EQ(stored_time_text(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(stored_time_text(1781529600), "2026-06-15T13:20:00Z");
    EXPECT_EQ(parse_stored_time("2026-06-15T13:20:00Z"), 1781529600);
    for (const char* text : {"2026-06-15 13:20:00", "2026-06-15T13:20:00", "2026-06-15T13:20Z", "2026-13-15T13:20:00Z",
                             "", "20x6-06-15T13:20:00Z"})
        EXPECT_EQ(parse_stored_time(text), std::nullopt) << text;
}

TEST(Instant, LocalTextOfAnInstant)
{
    struct Case {
        const char* zone;
        const char* at;
        const char* local;
    };
    // New York leaves daylight time (UTC-4) for standard time (UTC-5) at 06:00Z on 2026-11-01, so
    // 01:00 to 01:59 happen twice. It enters daylight time at 07:00Z on 2026-03-08. Shanghai is
    // always UTC+8, so 16:00:30Z is already the 17th.
    const Case cases[] = {
        {kNewYork, "2026-11-01T05:50:00Z", "2026-11-01 01:50:00"},  // daylight time, first 01:50
        {kNewYork, "2026-11-01T06:10:00Z", "2026-11-01 01:10:00"},  // standard time, second 01:10
        {kNewYork, "2026-03-08T06:59:59Z", "2026-03-08 01:59:59"},
        {kNewYork, "2026-03-08T07:00:00Z", "2026-03-08 03:00:00"},  // 02:00 to 02:59 never happen
        {kNewYork, "2026-03-09T04:30:00Z", "2026-03-09 00:30:00"},
        {kShanghai, "2026-12-16T15:59:30Z", "2026-12-16 23:59:30"},
        {kShanghai, "2026-12-16T16:00:30Z", "2026-12-17 00:00:30"},
        {kUtc, "2026-12-31T23:59:59Z", "2026-12-31 23:59:59"},
    };
    for (const auto& c : cases) {
        // A new PinnedZone is made in each pass, so every case runs under its own zone.
        const PinnedZone zone(c.zone);
        EXPECT_EQ(local_time_text(utc(c.at)), c.local) << c.zone << " " << c.at;
    }
}

TEST(Instant, InstantOfALocalText)
{
    struct Case {
        const char* zone;
        const char* local;
        const char* at;  // nullptr: no local time
    };
    // The repeated 01:30 takes the daylight offset: 01:30 + 4 h = 05:30Z, not 06:30Z. The skipped
    // 02:30 is read with the standard offset: 02:30 + 5 h = 07:30Z, which is 03:30 daylight time.
    // The null cases are 29 February in a common year, 30 February, the stored shape, missing
    // seconds and hour 24.
    const Case cases[] = {
        {kNewYork, "2026-11-01 01:30:00", "2026-11-01T05:30:00Z"},  // repeated: the earlier
        {kNewYork, "2026-11-01 00:59:59", "2026-11-01T04:59:59Z"},
        {kNewYork, "2026-11-01 02:00:00", "2026-11-01T07:00:00Z"},
        {kNewYork, "2026-03-08 01:59:59", "2026-03-08T06:59:59Z"},
        {kNewYork, "2026-03-08 02:30:00", "2026-03-08T07:30:00Z"},  // skipped: as far past the skip
        {kNewYork, "2026-03-08 03:00:00", "2026-03-08T07:00:00Z"},
        {kShanghai, "2026-12-17 00:00:00", "2026-12-16T16:00:00Z"},
        {kUtc, "2024-02-29 12:00:00", "2024-02-29T12:00:00Z"},
        {kUtc, "2026-02-29 12:00:00", nullptr},
        {kUtc, "2026-02-30 12:00:00", nullptr},
        {kUtc, "2026-06-15T13:20:00Z", nullptr},
        {kUtc, "2026-06-15 13:20", nullptr},
        {kUtc, "2026-06-15 24:00:00", nullptr},
    };
    for (const auto& c : cases) {
        const PinnedZone zone(c.zone);
        const auto instant = instant_of_local_text(c.local);
        // A null expected instant means the text must be refused.
        if (c.at) {
            EXPECT_EQ(instant, utc(c.at)) << c.zone << " " << c.local;
        } else {
            EXPECT_EQ(instant, std::nullopt) << c.zone << " " << c.local;
        }
    }
}

TEST(Instant, SeededDaysAreWholeLocalCalendarDays)
{
    struct Case {
        const char* zone;
        const char* now;
        int days_ago;
        int minute_of_day;
        const char* local;
    };
    // Days are counted on the local calendar rather than in 86400-second steps. Here now is 00:30
    // EDT on 03-09, and 86400 s earlier is 23:30 EST on 03-07, a different date from the expected
    // 03-08. A minute that does not happen, such as 150 (02:30) on 03-08, comes out an hour later,
    // as in the skipped-hour case above. The last case goes back 180 days, from 2026-01-01 to
    // 2025-07-05.
    const Case cases[] = {
        // Just after local midnight in daylight time, the day before began in standard time.
        {kNewYork, "2026-03-09T04:30:00Z", 1, 600, "2026-03-08 10:00:00"},
        {kNewYork, "2026-03-09T04:30:00Z", 2, 600, "2026-03-07 10:00:00"},
        // Late in the evening after the autumn change: every day back is a day of its own.
        {kNewYork, "2026-11-03T04:30:00Z", 1, 600, "2026-11-01 10:00:00"},
        {kNewYork, "2026-11-03T04:30:00Z", 2, 600, "2026-10-31 10:00:00"},
        {kNewYork, "2026-11-01T04:00:30Z", 1, 600, "2026-10-31 10:00:00"},  // 00:00:30 local
        {kNewYork, "2026-11-01T03:59:30Z", 0, 600, "2026-10-31 10:00:00"},  // 23:59:30 local
        {kNewYork, "2026-03-08T07:30:00Z", 0, 150, "2026-03-08 03:30:00"},  // 02:30 does not happen
        {kShanghai, "2026-12-16T16:00:30Z", 1, 480, "2026-12-16 08:00:00"},
        {kShanghai, "2026-12-16T15:59:30Z", 1, 480, "2026-12-15 08:00:00"},
        {kUtc, "2026-03-01T00:00:30Z", 1, 1199, "2026-02-28 19:59:00"},
        {kUtc, "2026-01-01T23:59:30Z", 180, 0, "2025-07-05 00:00:00"},
    };
    for (const auto& c : cases) {
        const PinnedZone zone(c.zone);
        EXPECT_EQ(local_time_text(local_day_minute(utc(c.now), c.days_ago, c.minute_of_day)), c.local)
            << c.zone << " " << c.now << " " << c.days_ago;
    }
}

TEST(Instant, ASeededPastHasOneTimePerChangeEndingYesterday)
{
    struct Case {
        const char* zone;
        const char* now;
        const char* yesterday;
    };
    const Case cases[] = {
        {kNewYork, "2026-11-03T04:30:00Z", "2026-11-01"},  // 2026-11-02 23:30 EST
        {kNewYork, "2026-03-09T04:30:00Z", "2026-03-08"},  // 2026-03-09 00:30 EDT
        {kNewYork, "2026-11-01T04:00:30Z", "2026-10-31"},
        {kShanghai, "2026-12-16T16:00:30Z", "2026-12-16"},
        {kUtc, "2026-12-16T23:59:30Z", "2026-12-15"},
    };
    for (const auto& c : cases) {
        const PinnedZone zone(c.zone);
        const std::int64_t now = utc(c.now);
        // Local midnight at the start of now's own day. Every seeded time must fall before it.
        const auto today = local_day_minute(now, 0, 0);
        // Every offer changes at its own minute; all of the calendar's days are there.
        std::set<std::string> days;
        for (int days_ago = kSeededDays; days_ago >= 1; --days_ago) {
            // 19 * 60 + 59 is minute 1199, or 19:59 local.
            const std::int64_t at = local_day_minute(now, days_ago, 19 * 60 + 59);
            // Each day's time is before today and after the time of the day before it, so the
            // loop's times rise strictly from oldest to newest.
            EXPECT_LT(at, today) << c.zone << " " << c.now;
            EXPECT_GT(at, local_day_minute(now, days_ago + 1, 19 * 60 + 59)) << c.zone << " " << c.now;
            days.insert(local_time_text(at).substr(0, 10));
        }
        EXPECT_EQ(days.size(), size_t(kSeededDays)) << c.zone << " " << c.now;
        // The latest date is the local day before now. For example, Shanghai at 16:00:30Z is
        // 00:00:30 on the 17th, so yesterday is the 16th.
        EXPECT_EQ(*days.rbegin(), c.yesterday) << c.zone << " " << c.now;
    }
}

TEST(Instant, AnEarlierReleasesLocalTextsKeepTheirOrder)
{
    const PinnedZone zone(kNewYork);
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        std::vector<const char*> at;  // nullptr: left as it was
    };
    // Results never go back in time. A text that resolves earlier than the instant before it is
    // raised to that instant: 03:10 (07:10Z) follows 02:30 (07:30Z) and becomes 07:30Z, and 09:00
    // after 10:00 becomes 14:00Z. Unparsable text gives nullopt and does not break the chain. Both
    // repeated-hour texts take the daylight offset, which keeps their written order.
    const Case cases[] = {
        {"plain", {"2026-06-01 10:00:00", "2026-06-02 09:00:00"}, {"2026-06-01T14:00:00Z", "2026-06-02T13:00:00Z"}},
        {"the repeated hour", {"2026-11-01 01:10:00", "2026-11-01 01:50:00"},
         {"2026-11-01T05:10:00Z", "2026-11-01T05:50:00Z"}},
        {"an hour that never was, before one that was",
         {"2026-03-08 02:30:00", "2026-03-08 03:10:00"},
         {"2026-03-08T07:30:00Z", "2026-03-08T07:30:00Z"}},
        {"other text is kept and skipped over",
         {"2026-06-01 10:00:00", "yesterday", "2026-06-01 09:00:00"},
         {"2026-06-01T14:00:00Z", nullptr, "2026-06-01T14:00:00Z"}},
    };
    for (const auto& c : cases) {
        const auto instants = instants_of_local_texts(c.texts);
        // This is an ASSERT, so c.at[i] below is always in range.
        ASSERT_EQ(instants.size(), c.at.size()) << c.name;
        for (size_t i = 0; i < instants.size(); ++i) {
            if (c.at[i]) {
                EXPECT_EQ(instants[i], utc(c.at[i])) << c.name << " " << i;
            } else {
                EXPECT_EQ(instants[i], std::nullopt) << c.name << " " << i;
            }
        }
    }
}

TEST(PriceHistory, AtTheLowOfAWindowAcrossTheRepeatedHour)
{
    const PinnedZone zone(kNewYork);
    // 01:50 daylight time, then 01:10 standard time: later, though its text sorts first.
    const std::vector<TimedPrice> history = {{utc("2026-11-01T05:50:00Z"), 100}, {utc("2026-11-01T06:10:00Z"), 90}};
    // The window starts 2026-10-01, so it covers both prices. 90 equals the lowest price in it and
    // counts as at the low; 95 is above the low and does not.
    EXPECT_TRUE(at_history_low(history, 90, utc("2026-10-01T00:00:00Z")));
    EXPECT_FALSE(at_history_low(history, 95, utc("2026-10-01T00:00:00Z")));
}

} // namespace
} // namespace hh::service
