/*
 * Checks the price-history calculations the chart window draws from. range_steps cuts a history to
 * a range ending at now and turns its rows into steps where the price changes. price_stats,
 * step_line and step_at all read those steps, so each test first builds a RangeSteps and then
 * checks what the others make of it. The average is weighted by how long each price held, not by
 * row count. The remaining tests cover the axis scale, the label and title texts, and reading page
 * times in zones whose clocks change.
 */
#include "history/price_stats.h"

#include "settings/price_history.h"
#include "testing/zone_moments.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace hh {
namespace {

constexpr qint64 kDay = 24LL * 3600 * 1000;
// Noon, so a day's date reads the same whatever the clocks do overnight.
const qint64 kNow = QDateTime(QDate(2024, 6, 1), QTime(12, 0)).toMSecsSinceEpoch();

// Keeps the amount's text beside its parsed number, so a test can tell by text (for example "8"
// against "10") which row a figure came from.
PricePoint at_day(double days_from_now, const char* amount)
{
    return {kNow + qint64(days_from_now * double(kDay)), QString::fromLatin1(amount).toDouble(), amount};
}

// A cheap start, a rise, a sale, and two recent rises.
const PriceHistory kHistory = {at_day(-200, "150"), at_day(-100, "180"), at_day(-60, "170"), at_day(-10, "175"),
                               at_day(-2, "190")};

// One row per range case. All days are offsets from kNow, negative in the past. step_days lists
// when each change takes effect inside the range, the first being the range start or the oldest
// row, whichever is later. The average is given as its two-place text.
struct RangeCase {
    const char* name;
    PriceHistory history;
    HistoryRange range;
    double start_day;             // from kNow
    std::vector<double> step_days;
    double lowest;
    double lowest_day;
    double highest;
    double highest_day;
    double current;
    const char* average;
};

class RangeStatsTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeStatsTest, FiguresOverTheRange)
{
    const RangeCase& c = GetParam();
    const RangeSteps range = range_steps(c.history, c.range, kNow);
    // start_ms is the later of now minus the range and the oldest row: Days30 starts at -30
    // although the first row is at -200, because the price of -60 still holds then.
    EXPECT_EQ(range.start_ms, kNow + qint64(c.start_day * double(kDay)));
    EXPECT_EQ(range.end_ms, kNow);
    ASSERT_EQ(range.steps.size(), c.step_days.size());
    for (size_t i = 0; i < c.step_days.size(); ++i)
        EXPECT_EQ(range.steps[i].at_ms, kNow + qint64(c.step_days[i] * double(kDay))) << "step " << i;

    // price_stats answers an empty optional only when the range has no steps, as the empty-history
    // test shows.
    const auto stats = price_stats(range);
    ASSERT_TRUE(stats);
    EXPECT_DOUBLE_EQ(stats->lowest.price, c.lowest);
    EXPECT_EQ(stats->lowest.at_ms, kNow + qint64(c.lowest_day * double(kDay)));
    EXPECT_DOUBLE_EQ(stats->highest.price, c.highest);
    EXPECT_EQ(stats->highest.at_ms, kNow + qint64(c.highest_day * double(kDay)));
    EXPECT_DOUBLE_EQ(stats->current.price, c.current);
    // The average is compared as text, so two-place rounding is checked too. Days90 holds 180 for
    // 30 days, 170 for 50, 175 for 8 and 190 for 2: 15680 / 90 = 174.222…, which reads "174.22".
    EXPECT_EQ(amount_text(stats->average), c.average);
}

// All gives 150×100 + 180×40 + 170×50 + 175×8 + 190×2 = 32480 over 200 days, so 162.40. Days180
// gives 29480 / 180 = 163.78, because 150 holds only 80 days there. RepeatsAndTies keeps four
// changes over 20 days: 100×10 + 90×5 + 100×2 + 90×3 = 1920, so 96.00.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeStatsTest,
    ::testing::Values(
        // The price of 60 days ago still holds when the 30 days begin: 170 for 20 days,
        // 175 for 8, 190 for 2.
        RangeCase{"Days30", kHistory, HistoryRange::Days30, -30, {-30, -10, -2}, 170, -30, 190, -2, 190, "172.67"},
        RangeCase{"Days90", kHistory, HistoryRange::Days90, -90, {-90, -60, -10, -2}, 170, -60, 190, -2, 190, "174.22"},
        RangeCase{"Days180", kHistory, HistoryRange::Days180, -180, {-180, -100, -60, -10, -2}, 150, -180, 190, -2, 190,
                  "163.78"},
        RangeCase{"All", kHistory, HistoryRange::All, -200, {-200, -100, -60, -10, -2}, 150, -200, 190, -2, 190, "162.40"},
        // A history younger than the range starts at its oldest point.
        RangeCase{"ShorterThanTheRange", {at_day(-20, "100"), at_day(-5, "80")}, HistoryRange::Days90, -20, {-20, -5},
                  80, -5, 100, -20, 80, "95.00"},
        // One price, set long before the range: it held the whole range.
        RangeCase{"SinglePriceFromBefore", {at_day(-100, "99.9")}, HistoryRange::Days30, -30, {-30}, 99.9, -30, 99.9,
                  -30, 99.9, "99.90"},
        // One price set just now: the range lasts no time, the plain mean stands in.
        RangeCase{"SinglePriceJustNow", {at_day(0, "42.5")}, HistoryRange::All, 0, {0}, 42.5, 0, 42.5, 0, 42.5,
                  "42.50"},
        // Rows repeating a price are no change; ties go to the latest time a price took effect.
        RangeCase{"RepeatsAndTies",
                  {at_day(-20, "100"), at_day(-15, "100"), at_day(-10, "90"), at_day(-8, "90"), at_day(-5, "100"),
                   at_day(-3, "90")},
                  HistoryRange::Days30, -20, {-20, -10, -5, -3}, 90, -3, 100, -5, 90, "96.00"}),
    [](const ::testing::TestParamInfo<RangeCase>& row) { return std::string(row.param.name); });

// For every range, an empty history yields no steps, and each reader then answers empty rather
// than a zero price.
TEST(RangeStats, EmptyHistoryHasNoFigures)
{
    for (HistoryRange r : {HistoryRange::Days30, HistoryRange::Days90, HistoryRange::Days180, HistoryRange::All}) {
        const RangeSteps range = range_steps({}, r, kNow);
        EXPECT_TRUE(range.empty());
        EXPECT_FALSE(price_stats(range));
        EXPECT_TRUE(step_line(range).empty());
        EXPECT_FALSE(step_at(range, kNow));
    }
}

TEST(RangeStats, AServiceClockAMinuteAheadHidesNothing)
{
    const qint64 minute = 60 * 1000;
    // The newest row is five minutes past now. It is not dropped: end_ms stretches to meet it, and
    // it becomes both current and lowest.
    const PriceHistory history = {at_day(-3, "10"), {kNow + 5 * minute, 8, "8"}};
    const RangeSteps range = range_steps(history, HistoryRange::Days30, kNow);
    EXPECT_EQ(range.end_ms, kNow + 5 * minute);
    const auto stats = price_stats(range);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->current.amount, "8");
    EXPECT_EQ(stats->lowest.amount, "8");
}

TEST(RangeStats, PricesInTheFutureAreLeftOut)
{
    const qint64 year9999 = QDateTime(QDate(9999, 12, 31), QTime(0, 0)).toMSecsSinceEpoch();
    // A row six hours ahead and one in year 9999 are dropped in every range, so the end stays at
    // now and the price of a day ago is current. With only two past rows left, each range starts
    // at the oldest, three days back.
    const PriceHistory history = {at_day(-3, "10"), at_day(-1, "9"), at_day(0.25, "8"), {year9999, 7, "7"}};
    for (HistoryRange r : {HistoryRange::Days30, HistoryRange::Days180, HistoryRange::All}) {
        const RangeSteps range = range_steps(history, r, kNow);
        EXPECT_EQ(range.end_ms, kNow);
        EXPECT_EQ(range.start_ms, kNow - 3 * kDay);
        const auto stats = price_stats(range);
        ASSERT_TRUE(stats);
        EXPECT_EQ(stats->current.amount, "9");
        EXPECT_EQ(stats->lowest.amount, "9");
    }
    // Nothing but the future: nothing to show.
    EXPECT_TRUE(range_steps({{year9999, 7, "7"}}, HistoryRange::All, kNow).empty());
}

TEST(RangeStats, RangeDaysAndCaptions)
{
    const struct {
        HistoryRange range;
        int days;
        const char* caption;
    } cases[] = {{HistoryRange::Days30, 30, "30天"},
                 {HistoryRange::Days90, 90, "90天"},
                 {HistoryRange::Days180, 180, "180天"},
                 {HistoryRange::All, 0, "全部"}};
    for (const auto& c : cases) {
        // All reports 0 days, meaning no cut-off; the statistics cases show it then starts at the
        // oldest row.
        EXPECT_EQ(range_days(c.range), c.days) << c.caption;
        EXPECT_EQ(range_caption(c.range), QString::fromUtf8(c.caption));
    }
}

TEST(StepLine, RisesAndFallsAtEachChangeAndRunsToTheEnd)
{
    // Three changes give six points. Each price runs level up to the next change's time, the line
    // jumps there to the new price at the same x, and the last price runs on to end_ms, here kNow.
    const RangeSteps range = range_steps({at_day(-10, "100"), at_day(-4, "90"), at_day(-1, "95")}, HistoryRange::All, kNow);
    const std::vector<QPointF> line = step_line(range);
    auto x = [](double day) { return qreal(kNow + qint64(day * double(kDay))); };
    const std::vector<QPointF> want = {{x(-10), 100}, {x(-4), 100}, {x(-4), 90}, {x(-1), 90}, {x(-1), 95}, {x(0), 95}};
    EXPECT_EQ(line, want);
}

TEST(StepAt, ThePriceInForce)
{
    const RangeSteps range = range_steps({at_day(-10, "100"), at_day(-4, "90")}, HistoryRange::All, kNow);
    struct Case {
        double day;
        const char* amount;   // nullptr: outside the range
    };
    // Both ends are inclusive: the first change at -10 and now itself give a price, while a day
    // before the first row or 0.1 day after now give none. At -4 the newer price already applies.
    const Case cases[] = {{-11, nullptr}, {-10, "100"}, {-5, "100"}, {-4, "90"}, {-0.5, "90"}, {0, "90"}, {0.1, nullptr}};
    for (const Case& c : cases) {
        const auto step = step_at(range, kNow + qint64(c.day * double(kDay)));
        if (!c.amount) {
            EXPECT_FALSE(step) << c.day;
        } else {
            ASSERT_TRUE(step) << c.day;
            EXPECT_EQ(step->amount, c.amount) << c.day;
        }
    }
}

TEST(PriceScale, RoundBoundsWithRoomAroundTheLine)
{
    struct Case {
        double lowest, highest;
        PriceScale want;
    };
    // Bounds land on whole tick steps with a tick at each end, so ticks = (max − min) / step + 1.
    // For example, 140..200 in steps of 10 gives 7 ticks and 90..105 in steps of 5 gives 4.
    // Decimals follow the step: 0.1 needs one, 0.02 needs two.
    const Case cases[] = {
        {150, 190, {140, 200, 7, 0}},
        {1999, 2399, {1900, 2500, 7, 0}},
        {99, 99, {90, 105, 4, 0}},           // one price sits mid-band
        {0.5, 0.5, {0, 1.5, 4, 1}},          // a band of at least one yuan, never below zero
        {9.9, 10.3, {9.8, 10.4, 7, 1}},
        {19.95, 20.0, {19.94, 20.02, 5, 2}},
        {3, 3000, {0, 4000, 5, 0}},
    };
    for (const Case& c : cases) {
        const PriceScale got = price_scale(c.lowest, c.highest);
        EXPECT_NEAR(got.min, c.want.min, 1e-9) << c.lowest << ".." << c.highest;
        EXPECT_NEAR(got.max, c.want.max, 1e-9) << c.lowest << ".." << c.highest;
        EXPECT_EQ(got.ticks, c.want.ticks) << c.lowest << ".." << c.highest;
        EXPECT_EQ(got.decimals, c.want.decimals) << c.lowest << ".." << c.highest;
        // The inequalities are strict: the line never touches the top or bottom of the plot, even
        // for a single price.
        EXPECT_LT(got.min, c.lowest);
        EXPECT_GT(got.max, c.highest);
    }
}

TEST(Texts, PricesInTheGridStyle)
{
    const RangeSteps range = range_steps(kHistory, HistoryRange::Days90, kNow);
    const auto stats = price_stats(range);
    ASSERT_TRUE(stats);
    const StatsTexts texts = stats_texts(*stats);
    // The date is the day the lowest took effect: 60 days before 1 June 2024 is 2 April.
    EXPECT_EQ(texts.lowest, QStringLiteral("最低价：￥170.00（2024-04-02）"));
    EXPECT_EQ(texts.highest, QStringLiteral("最高价：￥190.00（2024-05-30）"));
    EXPECT_EQ(texts.average, QStringLiteral("平均价：￥174.22"));
    EXPECT_EQ(texts.current, QStringLiteral("当前价：￥190.00"));

    // The tooltip uses the row's amount text as given ("199.5"), not the two-place form of the
    // labels, with two spaces between date and price.
    EXPECT_EQ(tip_text(kNow, {0, 199.5, "199.5"}), QStringLiteral("2024-06-01  ￥199.5"));

    // The title carries the range's lowest once it is drawn.
    EXPECT_EQ(chart_title(QStringLiteral("iPod nano"), HistoryRange::Days90, &*stats),
              QStringLiteral("价格走势（90天 最低价：￥170.00） - iPod nano"));
    const auto all = price_stats(range_steps(kHistory, HistoryRange::All, kNow));
    ASSERT_TRUE(all);
    EXPECT_EQ(chart_title(QStringLiteral("iPod nano"), HistoryRange::All, &*all),
              QStringLiteral("价格走势（全部 最低价：￥150.00） - iPod nano"));
    // Without stats, the range and lowest are left out of the title, and an empty name drops the
    // dash suffix as well.
    EXPECT_EQ(chart_title(QStringLiteral("iPod nano"), HistoryRange::Days30, nullptr), QStringLiteral("价格走势 - iPod nano"));
    EXPECT_EQ(chart_title(QString(), HistoryRange::Days30, &*stats), QStringLiteral("价格走势（30天 最低价：￥170.00）"));
    EXPECT_EQ(chart_title(QString(), HistoryRange::Days30, nullptr), QStringLiteral("价格走势"));
    struct Amount {
        double yuan;
        const char* text;
    };
    // amount_text rounds to two places and does not group thousands: 174.2222 gives "174.22",
    // 0.005 gives "0.01".
    for (const Amount& a : {Amount{0, "0.00"}, Amount{199.5, "199.50"}, Amount{174.2222, "174.22"},
                            Amount{0.005, "0.01"}, Amount{1234567.891, "1234567.89"}})
        EXPECT_EQ(amount_text(a.yuan), a.text) << a.yuan;
}

// Each moment reads both ways in its zone: the instant's date and the wall clock's instant.
// Where the clocks go back, the wall clock alone names two instants; only the page's
// order can tell them apart (below), so those are read one way only.
TEST(ZoneMoments, DatesAndTimesAsTheZoneShowsThem)
{
    for (const testing::ZoneMoment& m : testing::kZoneMoments) {
        const QTimeZone zone(m.zone);
        ASSERT_TRUE(zone.isValid()) << m.zone;
        EXPECT_EQ(date_text(m.utc_ms, zone), m.local_date) << m.zone << ", " << m.what;
        const std::optional<qint64> read = parse_history_time(m.wall_clock, zone);
        ASSERT_TRUE(read) << m.zone << ", " << m.what;
        const QDateTime back = QDateTime::fromMSecsSinceEpoch(*read, zone);
        EXPECT_EQ(back.toString("yyyy-MM-dd HH:mm:ss"), m.wall_clock) << m.zone << ", " << m.what;
        // A wall clock counts as repeated when the instant an hour earlier or later shows the same
        // text, as happens in the hour the clocks go back. Only then is the instant comparison
        // skipped.
        const bool repeated = QDateTime::fromMSecsSinceEpoch(*read + 3600 * 1000, zone).toString("yyyy-MM-dd HH:mm:ss")
                                  == m.wall_clock
                              || QDateTime::fromMSecsSinceEpoch(*read - 3600 * 1000, zone).toString("yyyy-MM-dd HH:mm:ss")
                                  == m.wall_clock;
        if (!repeated) {
            EXPECT_EQ(*read, m.utc_ms) << m.zone << ", " << m.what;
        }
    }
}

} // namespace
} // namespace hh
