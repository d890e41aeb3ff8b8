#include "service/instant.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace hh::service {
namespace {

struct WallTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Reads "YYYY-MM-DD?HH:MM:SS" where ? is `separator`, and nothing after it but `tail`.
std::optional<WallTime> parse_wall(std::string_view text, char separator, std::string_view tail)
{
    static constexpr std::string_view shape = "dddd-dd-dd?dd:dd:dd";
    if (text.size() != shape.size() + tail.size() || text.substr(shape.size()) != tail)
        return std::nullopt;
    int fields[6] = {};
    int field = 0;
    for (size_t i = 0; i < shape.size(); ++i) {
        const char c = text[i];
        if (shape[i] == 'd') {
            if (c < '0' || c > '9')
                return std::nullopt;
            fields[field] = fields[field] * 10 + (c - '0');
        } else {
            if (c != (shape[i] == '?' ? separator : shape[i]))
                return std::nullopt;
            ++field;
        }
    }
    const WallTime w{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    if (w.month < 1 || w.month > 12 || w.day < 1 || w.day > 31 || w.hour > 23 || w.minute > 59 || w.second > 60)
        return std::nullopt;
    return w;
}

std::tm tm_of(const WallTime& w)
{
    std::tm tm{};
    tm.tm_year = w.year - 1900;
    tm.tm_mon = w.month - 1;
    tm.tm_mday = w.day;
    tm.tm_hour = w.hour;
    tm.tm_min = w.minute;
    tm.tm_sec = w.second;
    return tm;
}

bool same_wall(const std::tm& a, const std::tm& b)
{
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The instant of a local wall time whose date is already normalised.
std::int64_t instant_of_wall(const std::tm& wall)
{
    // Try the wall time as standard and as daylight time; whichever names it exactly
    // is an answer, and in a repeated hour both are.
    std::optional<std::time_t> best;
    for (const int dst : {0, 1}) {
        std::tm attempt = wall;
        attempt.tm_isdst = dst;
        const std::time_t t = std::mktime(&attempt);
        std::tm back{};
        localtime_r(&t, &back);
        if (same_wall(back, wall) && (!best || t < *best))
            best = t;
    }
    if (best)
        return *best;
    // Skipped by the clock: let mktime carry it past the skip.
    std::tm attempt = wall;
    attempt.tm_isdst = -1;
    return std::mktime(&attempt);
}

std::string format_tm(const std::tm& tm, const char* layout)
{
    char text[40];
    std::snprintf(text, sizeof text, layout, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return text;
}

} // namespace

std::string stored_time_text(std::int64_t utc_s)
{
    const std::time_t t = std::time_t(utc_s);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return format_tm(tm, "%04d-%02d-%02dT%02d:%02d:%02dZ");
}

std::optional<std::int64_t> parse_stored_time(std::string_view text)
{
    const auto w = parse_wall(text, 'T', "Z");
    if (!w)
        return std::nullopt;
    std::tm tm = tm_of(*w);
    return std::int64_t(timegm(&tm));
}

std::string local_time_text(std::int64_t utc_s)
{
    const std::time_t t = std::time_t(utc_s);
    std::tm tm{};
    localtime_r(&t, &tm);
    return format_tm(tm, "%04d-%02d-%02d %02d:%02d:%02d");
}

std::optional<std::int64_t> instant_of_local_text(std::string_view text)
{
    const auto w = parse_wall(text, ' ', "");
    if (!w)
        return std::nullopt;
    // A day past the month's end is no date.
    std::tm date = tm_of(*w);
    const std::time_t as_utc = timegm(&date);
    std::tm check{};
    gmtime_r(&as_utc, &check);
    if (check.tm_mday != w->day)
        return std::nullopt;
    return instant_of_wall(tm_of(*w));
}

std::int64_t local_day_minute(std::int64_t now_s, int days_ago, int minute_of_day)
{
    const std::time_t now = std::time_t(now_s);
    std::tm today{};
    localtime_r(&now, &today);
    // Count back on the calendar, which knows nothing of zones, then read the wall
    // time of that day in the zone.
    std::tm day{};
    day.tm_year = today.tm_year;
    day.tm_mon = today.tm_mon;
    day.tm_mday = today.tm_mday - days_ago;
    const std::time_t noon_utc = timegm(&day) + 12 * 3600;
    gmtime_r(&noon_utc, &day);
    day.tm_hour = minute_of_day / 60;
    day.tm_min = minute_of_day % 60;
    day.tm_sec = 0;
    return instant_of_wall(day);
}

std::vector<std::optional<std::int64_t>> instants_of_local_texts(const std::vector<std::string>& texts)
{
    std::vector<std::optional<std::int64_t>> instants;
    instants.reserve(texts.size());
    std::optional<std::int64_t> last;
    for (const auto& text : texts) {
        auto instant = instant_of_local_text(text);
        if (instant && last)
            instant = std::max(*instant, *last);
        if (instant)
            last = instant;
        instants.push_back(instant);
    }
    return instants;
}

} // namespace hh::service
