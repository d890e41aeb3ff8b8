#include "price_history.h"

#include "platform/cell_text.h"
#include "platform/page_text.h"

#include <QDateTime>

#include <algorithm>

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

} // namespace

std::optional<qint64> parse_history_time(const QString& raw, const QTimeZone& zone)
{
    const QString text = raw.trimmed();
    // Fixed positions: a whole page of rows reads in a fraction of what a format parser costs.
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
    // Through the zone's own table: the C library's local time re-reads the zone file on
    // every call where TZ is unset, twenty times the cost of everything else here.
    const QDateTime at(date, time, zone);
    if (!at.isValid())
        return std::nullopt;
    return at.toMSecsSinceEpoch();
}

std::optional<double> parse_history_price(const QString& raw)
{
    const QString text = raw.trimmed();
    bool point = false;
    bool digit = false;
    for (const QChar c : text) {
        if (c == u'.') {
            if (point)
                return std::nullopt;
            point = true;
        } else if (c >= u'0' && c <= u'9') {
            digit = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit)
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value < 1e15))
        return std::nullopt;
    return value;
}

PriceHistory read_price_history(const PageText& page)
{
    PriceHistory points;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const int lines = page.line_count();
    for (int n = 0; n + 2 < lines; ++n) {
        if (!page.page_line(n).contains(QLatin1String("<TR>")))
            continue;
        const auto at = parse_history_time(decode_references(cell_value(page.page_line(n + 1))), zone);
        if (!at)
            continue;
        QString amount = decode_references(cell_value(page.page_line(n + 2))).trimmed();
        const auto price = parse_history_price(amount);
        if (!price)
            continue;
        // ".5" and "199." are read, but written as the grids would write a price.
        if (amount.startsWith(u'.'))
            amount.prepend(u'0');
        if (amount.endsWith(u'.'))
            amount.chop(1);
        points.push_back({*at, *price, amount});
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const PricePoint& a, const PricePoint& b) { return a.at_ms < b.at_ms; });
    return points;
}

} // namespace hh
