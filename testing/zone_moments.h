#pragma once
// Moments where a clock fault shows: the minutes around local midnight, noon, the spring
// and autumn changes of a zone with summer time, and a zone without it. Each is an
// instant with the calendar date and wall clock its zone shows then, so a test can check
// a conversion in both directions without asking what time it is.
#include <QString>
#include <QtGlobal>

namespace hh::testing {

struct ZoneMoment {
    const char* zone;        // IANA name
    qint64 utc_ms;           // the instant
    const char* local_date;  // "yyyy-MM-dd" there and then
    const char* wall_clock;  // "yyyy-MM-dd HH:mm:ss" there and then
    const char* what;
};

inline constexpr ZoneMoment kZoneMoments[] = {
    {"UTC", 1797379170000, "2026-12-15", "2026-12-15 23:59:30", "a minute before midnight"},
    {"UTC", 1797379230000, "2026-12-16", "2026-12-16 00:00:30", "just after midnight"},
    {"UTC", 1797422399000, "2026-12-16", "2026-12-16 11:59:59", "a second before noon"},
    {"Asia/Shanghai", 1797350370000, "2026-12-15", "2026-12-15 23:59:30", "a minute before midnight, no summer time"},
    {"Asia/Shanghai", 1797350430000, "2026-12-16", "2026-12-16 00:00:30", "just after midnight, no summer time"},
    {"America/New_York", 1772945970000, "2026-03-07", "2026-03-07 23:59:30", "the night before the spring change"},
    {"America/New_York", 1772946030000, "2026-03-08", "2026-03-08 00:00:30", "the spring change's first minute"},
    {"America/New_York", 1772955000000, "2026-03-08", "2026-03-08 03:30:00", "just after the skipped hour"},
    {"America/New_York", 1773028770000, "2026-03-08", "2026-03-08 23:59:30", "the end of the short day"},
    {"America/New_York", 1773028830000, "2026-03-09", "2026-03-09 00:00:30", "the day after the spring change"},
    {"America/New_York", 1793505570000, "2026-10-31", "2026-10-31 23:59:30", "the night before the autumn change"},
    {"America/New_York", 1793512200000, "2026-11-01", "2026-11-01 01:50:00", "the first 01:50 of the autumn change"},
    {"America/New_York", 1793513400000, "2026-11-01", "2026-11-01 01:10:00", "the second 01:10 of the autumn change"},
    {"America/New_York", 1793595570000, "2026-11-01", "2026-11-01 23:59:30", "the end of the long day"},
    {"America/New_York", 1793595630000, "2026-11-02", "2026-11-02 00:00:30", "the day after the autumn change"},
};

} // namespace hh::testing
