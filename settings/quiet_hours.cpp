/*
 * Works with quiet hours held as two minute-of-day numbers. parse_quiet_hours reads the text into
 * them, quiet_hours_text writes them back in the same form, and contains places an instant's local
 * minute within the span.
 */
#include "settings/quiet_hours.h"

#include <QDateTime>
#include <QRegularExpression>

namespace hh {
namespace {

int minute_of_day(qint64 at_ms, const QTimeZone& zone)
{
    // Seconds are dropped, so 07:00:59 counts as minute 420.
    const QTime t = QDateTime::fromMSecsSinceEpoch(at_ms, zone).time();
    return t.hour() * 60 + t.minute();
}

} // namespace

bool QuietHours::contains(qint64 at_ms, const QTimeZone& zone) const
{
    if (!enabled())
        return false;
    const int m = minute_of_day(at_ms, zone);
    // A same-day span is half-open: the start minute is quiet, the end minute is not.
    if (start_minute < end_minute)
        return m >= start_minute && m < end_minute;
    // Across midnight, with 22:00-07:00 as 1320 and 420: minute 30 is quiet, minute 600 is not.
    return m >= start_minute || m < end_minute;
}

std::optional<QuietHours> parse_quiet_hours(const QString& text)
{
    // An empty text gives the disabled 0-0 span, which is not the same as the nullopt returned for
    // bad text.
    if (text.trimmed().isEmpty())
        return QuietHours{};
    static const QRegularExpression shape(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*-\\s*(\\d{1,2}):(\\d{2})\\s*$"));
    const auto m = shape.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int h1 = m.captured(1).toInt(), m1 = m.captured(2).toInt();
    const int h2 = m.captured(3).toInt(), m2 = m.captured(4).toInt();
    // The pattern admits hours up to 99 and minutes up to 99, so the ranges are checked here.
    if (h1 > 23 || h2 > 23 || m1 > 59 || m2 > 59)
        return std::nullopt;
    return QuietHours{h1 * 60 + m1, h2 * 60 + m2};
}

QString quiet_hours_text(const QuietHours& hours)
{
    if (!hours.enabled())
        return {};
    auto hm = [](int minute) {
        // Zero padding turns 7:05 into "07:05", which parse_quiet_hours reads back to the same
        // minutes.
        return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
    };
    return hm(hours.start_minute) + u'-' + hm(hours.end_minute);
}

} // namespace hh
