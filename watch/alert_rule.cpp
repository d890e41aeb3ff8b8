/*
 * Maps the page's availability words to values and back, and decides one favourite's notice:
 * decide_alert first works out whether a price event or a return is due, then asks the quiet hours
 * and the cap, in that order. lowest_of_180_days_before supplies the figure its new-low test
 * compares against.
 */
#include "watch/alert_rule.h"

#include <QDateTime>

#include <algorithm>

namespace hh {
namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
constexpr qint64 kNewLowDays = 180;

struct Word {
    Availability availability;
    QLatin1String word;
};
constexpr Word kWords[] = {
    {Availability::InStock, QLatin1String("in_stock")},
    {Availability::OutOfStock, QLatin1String("out_of_stock")},
    {Availability::Preorder, QLatin1String("preorder")},
    {Availability::Backorder, QLatin1String("backorder")},
};

} // namespace

Availability availability_from_page(const QString& cell)
{
    const QString word = cell.trimmed().toLower();
    for (const Word& w : kWords)
        if (word == w.word)
            return w.availability;
    return Availability::Unknown;
}

QString availability_word(Availability availability)
{
    for (const Word& w : kWords)
        if (w.availability == availability)
            return w.word;
    return {};
}

bool can_be_bought(Availability availability)
{
    return availability != Availability::OutOfStock && availability != Availability::Backorder;
}

AlertDecision decide_alert(const AlertRule& rule, const AlertFacts& facts, const QuietHours& quiet, qint64 now_ms,
                           const QTimeZone& zone)
{
    AlertDecision d;
    // can_be_bought(Unknown) is true, so a favourite whose last state was never seen cannot count
    // as a return: last_availability must be OutOfStock or Backorder.
    const bool buyable = can_be_bought(facts.availability);
    d.urgent = facts.target_fen && facts.current_fen <= *facts.target_fen;
    d.new_low = facts.lowest_180_fen && facts.current_fen < *facts.lowest_180_fen;

    // Only a page that says so makes an offer available again: Unknown is no return.
    d.back_in_stock = rule.back_in_stock && !facts.return_announced && buyable &&
                      facts.availability != Availability::Unknown && !can_be_bought(facts.last_availability);

    // A price nobody can pay is no news: it is announced once the offer can be bought.
    if (!facts.price_announced && buyable) {
        const qint64 drop = facts.stored_fen - facts.current_fen;
        if (drop > 0) {
            // Worked: stored 10000 and current 9000 give a drop of 1000; with min_drop_percent 10,
            // 1000*100 = 100000 is at least 10*10000 = 100000, so the percent test holds.
            // Multiplying instead of dividing keeps whole fen exact.
            d.price_event = rule.any_drop || (rule.min_drop_fen > 0 && drop >= rule.min_drop_fen) ||
                            (rule.min_drop_percent > 0 && drop * 100 >= qint64(rule.min_drop_percent) * facts.stored_fen) ||
                            (rule.at_target && d.urgent) || (rule.new_low && d.new_low);
        } else if (drop < 0) {
            d.price_event = rule.on_rise || (rule.new_low && d.new_low);
        }
    }
    if (!d.due())
        return d;
    // The quiet hours come before the cap, so a notice both in the quiet hours and over the cap is
    // reported as Held.
    if (quiet.contains(now_ms, zone))
        d.verdict = AlertDecision::Held;
    else if (rule.daily_cap > 0 && facts.sent_today >= rule.daily_cap)
        d.verdict = AlertDecision::Capped;
    else
        d.verdict = AlertDecision::Send;
    return d;
}

std::optional<qint64> lowest_of_180_days_before(const std::vector<FenPoint>& points, qint64 current_fen, qint64 now_ms)
{
    const qint64 window_start = now_ms - kNewLowDays * kDayMs;
    std::size_t earlier = points.size();
    // Worked: points (t0, 5000), (t1, 4000), (t2, 4500) with current_fen 4500 leave out the last
    // point; 5000 stands until t1 and 4000 until t2, each kept if its end falls after
    // window_start, giving 4000.
    if (!points.empty() && points.back().fen == current_fen)
        --earlier;
    std::optional<qint64> lowest;
    for (std::size_t i = 0; i < earlier; ++i) {
        // A price is in force until the next one takes effect.
        const qint64 until = i + 1 < points.size() ? points[i + 1].at_ms : now_ms;
        if (until <= window_start)
            continue;
        lowest = lowest ? std::min(*lowest, points[i].fen) : points[i].fen;
    }
    return lowest;
}

qint64 start_of_local_day_ms(qint64 at_ms, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(at_ms, zone).date().startOfDay(zone).toMSecsSinceEpoch();
}

} // namespace hh
