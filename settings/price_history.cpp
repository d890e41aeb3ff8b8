#include "settings/price_history.h"

#include "platform/cell_text.h"
#include "platform/page_price.h"
#include "platform/page_text.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace hh {
namespace {

// Reads exactly `count` decimal digits at text[pos].
std::optional<int> digits_at(const QString& text, qsizetype pos, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

struct WallClock {
    QDate date;
    QTime time;
};

// "YYYY-MM-DD HH:MM:SS" at fixed positions: a whole page of rows reads in a fraction of
// what a format parser costs.
std::optional<WallClock> parse_wall_clock(const QString& raw)
{
    const QString text = raw.trimmed();
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':'
        || text[16] != u':')
        return std::nullopt;
    const auto year = digits_at(text, 0, 4);
    const auto month = digits_at(text, 5, 2);
    const auto day = digits_at(text, 8, 2);
    const auto hour = digits_at(text, 11, 2);
    const auto minute = digits_at(text, 14, 2);
    const auto second = digits_at(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return WallClock{date, time};
}

std::optional<qint64> in_zone(const WallClock& clock, const QTimeZone& zone)
{
    // Through the zone's own table: the C library's local time re-reads the zone file on
    // every call where TZ is unset, twenty times the cost of everything else here.
    const QDateTime at(clock.date, clock.time, zone);
    if (!at.isValid())
        return std::nullopt;
    return at.toMSecsSinceEpoch();
}

// The instant the zone shows with the wall clock of `at` that best follows `previous`:
// where the clocks go back, an hour's wall-clock times come twice, and the zone reads
// each as one of the two. The earliest of them not before `previous` is taken, since the
// page lists prices oldest first; `at` itself when no other instant shows that time.
qint64 following_instant(qint64 at, qint64 previous, const QTimeZone& zone)
{
    constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
    const QDateTime here = QDateTime::fromMSecsSinceEpoch(at, zone);
    const qint64 shift =
        qint64(zone.offsetFromUtc(here.addMSecs(-kDayMs)) - zone.offsetFromUtc(here.addMSecs(kDayMs))) * 1000;
    if (shift <= 0)
        return at;
    qint64 best = at;
    for (const qint64 candidate : {at - shift, at, at + shift}) {
        const QDateTime there = QDateTime::fromMSecsSinceEpoch(candidate, zone);
        if (there.date() != here.date() || there.time() != here.time())
            continue;
        if (candidate >= previous)
            return candidate;
        best = candidate;   // all earlier than previous: the latest of them
    }
    return best;
}

// The wall clock read as if it were UTC.
qint64 as_if_utc_ms(const WallClock& clock)
{
    constexpr qint64 kEpochJulianDay = 2440588;
    constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
    return (clock.date.toJulianDay() - kEpochJulianDay) * kDayMs + clock.time.msecsSinceStartOfDay();
}

} // namespace

std::optional<qint64> parse_history_time(const QString& raw, const QTimeZone& zone)
{
    const auto clock = parse_wall_clock(raw);
    return clock ? in_zone(*clock, zone) : std::nullopt;
}

std::optional<double> parse_history_price(const QString& raw)
{
    const std::optional<qint64> fen = page_price_fen(raw);
    if (!fen)
        return std::nullopt;
    return double(*fen) / 100;
}

PriceHistory read_price_history(const PageText& page, const QTimeZone& zone)
{
    struct Row {
        WallClock clock;
        double price;
        QString amount;
    };
    std::vector<Row> rows;
    const int lines = page.line_count();
    for (int n = 0; n + 2 < lines; ++n) {
        if (!page.page_line(n).contains(QLatin1String("<TR>")))
            continue;
        const auto clock = parse_wall_clock(decode_references(cell_value(page.page_line(n + 1))));
        if (!clock)
            continue;
        QString amount = decode_references(cell_value(page.page_line(n + 2))).trimmed();
        const auto price = parse_history_price(amount);
        if (!price)
            continue;
        rows.push_back({*clock, *price, amount});
    }

    // Where the zone keeps one offset over the whole page (no transition within a day of
    // it), every time is its wall clock less that offset; only otherwise is each time
    // looked up on its own, which costs far more per row.
    std::optional<qint64> offset_ms;
    if (!rows.empty()) {
        constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
        qint64 first = as_if_utc_ms(rows.front().clock);
        qint64 last = first;
        for (const Row& row : rows) {
            first = std::min(first, as_if_utc_ms(row.clock));
            last = std::max(last, as_if_utc_ms(row.clock));
        }
        const QDateTime from = QDateTime::fromMSecsSinceEpoch(first - kDayMs, Qt::UTC);
        const QDateTime to = QDateTime::fromMSecsSinceEpoch(last + kDayMs, Qt::UTC);
        if (zone.isValid() && zone.transitions(from, to).isEmpty())
            offset_ms = qint64(zone.offsetFromUtc(from)) * 1000;
    }

    PriceHistory points;
    points.reserve(rows.size());
    for (Row& row : rows) {
        std::optional<qint64> at;
        if (offset_ms) {
            at = as_if_utc_ms(row.clock) - *offset_ms;
        } else {
            at = in_zone(row.clock, zone);
            if (at)
                at = following_instant(*at, points.empty() ? std::numeric_limits<qint64>::min() : points.back().at_ms,
                                       zone);
        }
        if (at)
            points.push_back({*at, row.price, std::move(row.amount)});
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const PricePoint& a, const PricePoint& b) { return a.at_ms < b.at_ms; });
    return points;
}

} // namespace hh
