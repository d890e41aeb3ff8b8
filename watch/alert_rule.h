#pragma once
// What a favourite's notices are for, and the one decision per check: is a notice due now,
// held back by the quiet hours, or over the day's cap? Plain values in and out; the clock
// and the zone are given, so every case can be played at any moment.
#include "settings/quiet_hours.h"

#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace hh {

// An offer's availability as the favourites page gives it (the cell after the 14th).
enum class Availability { Unknown, InStock, OutOfStock, Preorder, Backorder };

// "in_stock", "out_of_stock", "preorder", "backorder"; anything else (a blank, a page
// without the cell, a word from a newer service) is Unknown.
Availability availability_from_page(const QString& cell);
QString availability_word(Availability availability);   // the page's word; empty for Unknown
// Whether it can be bought now (or ordered ahead): only OutOfStock and Backorder cannot.
bool can_be_bought(Availability availability);

struct AlertRule {
    bool any_drop = true;           // every drop below the stored price: what a favourite gets unset
    qint64 min_drop_fen = 0;        // a drop of at least this much; 0: not asked
    int min_drop_percent = 0;       // a drop of at least this share of the stored price; 0: not asked
    bool at_target = false;         // at or below the target price
    bool new_low = false;           // below every price of the offer's last 180 days ("历史新低")
    bool back_in_stock = false;     // when an offer out of stock can be bought again
    bool on_rise = false;           // also when the price goes up
    int daily_cap = 0;              // notices per favourite and local day at most; 0: no cap

    bool operator==(const AlertRule&) const = default;
    // Whether a check needs the offer's history for this rule.
    bool needs_history() const { return new_low; }
};

// What a check knows about one favourite.
struct AlertFacts {
    qint64 stored_fen = 0;                  // 收藏价格
    qint64 current_fen = 0;                 // 当前价格
    std::optional<qint64> target_fen;       // table mbjg
    // The lowest price in force over the last 180 days before the current one took effect;
    // nullopt when the history is unknown or holds nothing earlier.
    std::optional<qint64> lowest_180_fen;
    Availability availability = Availability::Unknown;       // now
    Availability last_availability = Availability::Unknown;  // when a check last saw it
    bool price_announced = false;   // this favourite was announced at this price already
    bool return_announced = false;  // its return to stock was announced already
    int sent_today = 0;             // notices about this favourite since local midnight
};

struct AlertDecision {
    enum Verdict {
        Nothing,   // nothing to announce
        Send,      // announce now
        Held,      // due, but in the quiet hours: not recorded, so a check after them sends it
        Capped,    // due, but the day's cap is reached: not recorded, so tomorrow may send it
    };
    Verdict verdict = Nothing;
    bool price_event = false;   // a drop or rise the rule asks for, at a price not yet announced
    bool back_in_stock = false; // a return to stock the rule asks for, not yet announced
    bool urgent = false;        // at or below the target price
    bool new_low = false;       // below every price of the last 180 days

    bool due() const { return price_event || back_in_stock; }
};

AlertDecision decide_alert(const AlertRule& rule, const AlertFacts& facts, const QuietHours& quiet, qint64 now_ms,
                           const QTimeZone& zone);

// A point of a price history in whole fen.
struct FenPoint {
    qint64 at_ms = 0;
    qint64 fen = 0;
};

// The lowest price in force at any time within the 180 days before now, leaving out the
// current price's own stretch (the newest point when its price is current_fen): what a new
// low has to beat. nullopt when nothing else is left. points are oldest first.
std::optional<qint64> lowest_of_180_days_before(const std::vector<FenPoint>& points, qint64 current_fen, qint64 now_ms);

// The start of the local day holding at_ms.
qint64 start_of_local_day_ms(qint64 at_ms, const QTimeZone& zone);

} // namespace hh
