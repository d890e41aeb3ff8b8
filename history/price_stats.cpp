#include "price_stats.h"

#include "platform/price_text.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace hh {
namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
// How far ahead of ours the service's clock may run before its newest rows are taken as bogus.
constexpr qint64 kClockSkewMs = 10LL * 60 * 1000;

} // namespace

int range_days(HistoryRange range)
{
    switch (range) {
    case HistoryRange::Days30:
        return 30;
    case HistoryRange::Days90:
        return 90;
    case HistoryRange::Days180:
        return 180;
    case HistoryRange::All:
        break;
    }
    return 0;
}

QString range_caption(HistoryRange range)
{
    switch (range) {
    case HistoryRange::Days30:
        return QStringLiteral("30天");
    case HistoryRange::Days90:
        return QStringLiteral("90天");
    case HistoryRange::Days180:
        return QStringLiteral("180天");
    case HistoryRange::All:
        break;
    }
    return QStringLiteral("全部");
}

RangeSteps range_steps(const PriceHistory& history, HistoryRange range, qint64 now_ms)
{
    RangeSteps out;
    const auto after = [](qint64 at, const PricePoint& p) { return at < p.at_ms; };
    // A point further ahead than two clocks drift apart is no price that ever held: a row
    // dated 9999 would otherwise stretch every range to that year and be its current price.
    const auto end = std::upper_bound(history.begin(), history.end(), now_ms + kClockSkewMs, after);
    if (end == history.begin())
        return out;
    const qint64 oldest = history.front().at_ms;
    out.end_ms = std::max(now_ms, std::prev(end)->at_ms);
    const int days = range_days(range);
    out.start_ms = days == 0 ? oldest : std::max(out.end_ms - days * kDayMs, oldest);

    // The last point at or before the start is the price in force when the range opens.
    auto next = std::upper_bound(history.begin(), end, out.start_ms, after);
    PricePoint opening = *std::prev(next);
    opening.at_ms = out.start_ms;
    out.steps.reserve(size_t(end - next) + 1);
    out.steps.push_back(std::move(opening));
    for (; next != end; ++next) {
        // A row that repeats the price changes nothing.
        if (next->price != out.steps.back().price)
            out.steps.push_back(*next);
    }
    return out;
}

std::optional<PriceStats> price_stats(const RangeSteps& range)
{
    if (range.empty())
        return std::nullopt;
    const PriceHistory& steps = range.steps;
    PriceStats stats;
    stats.lowest = steps.front();
    stats.highest = steps.front();
    stats.current = steps.back();
    double weighted = 0;
    double plain = 0;
    qint64 total_ms = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const PricePoint& p = steps[i];
        // Ties go to the later step: "the lowest was last seen on …".
        if (p.price <= stats.lowest.price)
            stats.lowest = p;
        if (p.price >= stats.highest.price)
            stats.highest = p;
        const qint64 until = i + 1 < steps.size() ? steps[i + 1].at_ms : range.end_ms;
        const qint64 lasted = std::max<qint64>(0, until - p.at_ms);
        weighted += p.price * double(lasted);
        total_ms += lasted;
        plain += p.price;
    }
    stats.average = total_ms > 0 ? weighted / double(total_ms) : plain / double(steps.size());
    return stats;
}

std::vector<QPointF> step_line(const RangeSteps& range)
{
    std::vector<QPointF> line;
    if (range.empty())
        return line;
    line.reserve(range.steps.size() * 2 + 1);
    for (const PricePoint& p : range.steps) {
        if (!line.empty())
            line.emplace_back(qreal(p.at_ms), line.back().y());
        line.emplace_back(qreal(p.at_ms), p.price);
    }
    line.emplace_back(qreal(range.end_ms), range.steps.back().price);
    return line;
}

std::optional<PricePoint> step_at(const RangeSteps& range, qint64 at_ms)
{
    if (range.empty() || at_ms < range.start_ms || at_ms > range.end_ms)
        return std::nullopt;
    auto next = std::upper_bound(range.steps.begin(), range.steps.end(), at_ms,
                                 [](qint64 at, const PricePoint& p) { return at < p.at_ms; });
    return *std::prev(next);
}

PriceScale price_scale(double lowest, double highest)
{
    double low = std::min(lowest, highest);
    double high = std::max(lowest, highest);
    if (high - low < 0.01) {
        // One price: a level line in the middle of a band of about a tenth of it.
        const double band = std::max(high * 0.1, 1.0);
        low -= band / 2;
        high += band / 2;
    }
    const double span = high - low;
    // About four steps of 1, 2 or 5 times a power of ten.
    const double raw = span / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // Spans like 10.3 - 9.9 come out a hair off their decimal value.
    const double residual = raw / magnitude - 1e-9;
    const double step = (residual <= 1 ? 1 : residual <= 2 ? 2 : residual <= 5 ? 5 : 10) * magnitude;
    PriceScale scale;
    scale.min = std::max(0.0, std::floor((low - span * 0.05) / step) * step);
    scale.max = std::ceil((high + span * 0.05) / step) * step;
    scale.ticks = int(std::lround((scale.max - scale.min) / step)) + 1;
    scale.decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : 2;
    return scale;
}

QString amount_text(double yuan)
{
    return QString::number(yuan, 'f', 2);
}

QString date_text(qint64 at_ms, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(at_ms, zone).toString(QStringLiteral("yyyy-MM-dd"));
}

StatsTexts stats_texts(const PriceStats& stats)
{
    auto dated = [](const QString& title, const PricePoint& p) {
        return title + price_text(p.amount) + QStringLiteral("（") + date_text(p.at_ms) + QStringLiteral("）");
    };
    return {dated(QStringLiteral("最低价："), stats.lowest), dated(QStringLiteral("最高价："), stats.highest),
            QStringLiteral("平均价：") + price_text(amount_text(stats.average)),
            QStringLiteral("当前价：") + price_text(stats.current.amount)};
}

QString chart_title(const QString& product_name, HistoryRange range, const PriceStats* stats)
{
    QString title = QStringLiteral("价格走势");
    if (stats)
        title += QStringLiteral("（") + range_caption(range) + QStringLiteral(" 最低价：") +
                 price_text(stats->lowest.amount) + QStringLiteral("）");
    if (!product_name.isEmpty())
        title += QStringLiteral(" - ") + product_name;
    return title;
}

QString tip_text(qint64 at_ms, const PricePoint& step)
{
    return date_text(at_ms) + QStringLiteral("  ") + price_text(step.amount);
}

} // namespace hh
