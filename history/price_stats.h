#pragma once
// The figures over a range of a price history, and the texts the chart window writes.
//
// A price holds from the time it took effect until the next one, so the history is a
// step line and every figure is taken over that line:
// - Points more than ten minutes after now are left out: no price takes effect in the
//   future. A range ends now (or at the newest point left, should the service's clock run
//   a little ahead of ours) and reaches back its number of days, but never before the oldest point. The
//   price already in force when the range opens counts from the range's start: a quiet
//   month still shows the price of that month. So a range is empty only when the whole
//   history is.
// - The average weighs each price by how long it was in force: a one-hour flash sale
//   moves it far less than a price held for weeks. Should the range last no time at all
//   (a single point, just now), it is the plain mean of its prices.
// - The lowest and highest carry the time their price last took effect within the range.
#include "settings/price_history.h"

#include <QPointF>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace hh {

enum class HistoryRange { Days30, Days90, Days180, All };

// How many days a range looks back; 0 for All.
int range_days(HistoryRange range);
// The range's button caption: "30天", "90天", "180天", "全部".
QString range_caption(HistoryRange range);

// The prices in force over one range.
struct RangeSteps {
    qint64 start_ms = 0;
    qint64 end_ms = 0;
    // Oldest first, each a change of price. The first is the price in force at start_ms,
    // with that time; each lasts until the next, the last until end_ms.
    PriceHistory steps;
    bool empty() const { return steps.empty(); }
};

RangeSteps range_steps(const PriceHistory& history, HistoryRange range, qint64 now_ms);

struct PriceStats {
    PricePoint lowest;
    PricePoint highest;
    PricePoint current;   // in force at the end of the range
    double average = 0;
};

// nullopt for an empty range.
std::optional<PriceStats> price_stats(const RangeSteps& range);

// The line the chart draws: x in milliseconds since the epoch, y in yuan; a vertical
// rise or fall at every change and a last level stretch to the end of the range.
std::vector<QPointF> step_line(const RangeSteps& range);

// The step in force at a time inside the range; nullopt outside it.
std::optional<PricePoint> step_at(const RangeSteps& range, qint64 at_ms);

// The price axis of a range from its lowest to its highest price: round bounds a step
// apart with some room above and below the line, never below zero.
struct PriceScale {
    double min = 0;
    double max = 0;
    int ticks = 2;      // min, max and the steps between
    int decimals = 0;   // what the labels need to tell the steps apart
};
PriceScale price_scale(double lowest, double highest);

// Texts beside the chart, prices in the grids' ￥ style:
// "最低价：￥189.00（2024-05-01）", "最高价：…（…）", "平均价：￥199.32", "当前价：￥199.5".
struct StatsTexts {
    QString lowest;
    QString highest;
    QString average;
    QString current;
};
StatsTexts stats_texts(const PriceStats& stats);

// The chart window's title: "价格走势 - <product>", and once a range is drawn its lowest
// price before the name, "价格走势（30天 最低价：￥189.00） - <product>", so the figure
// shows wherever the window is listed. Without a product name the " - …" part is left out.
QString chart_title(const QString& product_name, HistoryRange range, const PriceStats* stats);

// The tooltip under the pointer: the date there and the price then, "2024-05-01  ￥199.5".
QString tip_text(qint64 at_ms, const PricePoint& step);

// A computed amount written to the fen: "199.32", "200.00".
QString amount_text(double yuan);

// "yyyy-MM-dd" of the instant as the zone's calendar reads it (the client's by default).
QString date_text(qint64 at_ms, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace hh
