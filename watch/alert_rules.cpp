/*
 * Stores each favourite's alert rule and its last seen availability in two tables, each
 * constructor making sure its table exists. columns() fixes one column order shared by the
 * selects, rule_of's indexes and set's placeholders, so changing one means changing all three.
 * StockStates::update reads the stored state first and writes only on a real change.
 */
#include "watch/alert_rules.h"

#include "store/alert_rule_table.h"
#include "store/database.h"
#include "store/rows.h"
#include "store/schema.h"
#include "store/stock_state_table.h"

namespace hh {
namespace {

namespace t = alert_rule_table;

QString columns()
{
    return QStringList{t::any_drop, t::min_drop_fen, t::min_drop_percent, t::at_target, t::new_low, t::back_in_stock,
                       t::on_rise, t::daily_cap}
        .join(QStringLiteral(", "));
}

// first is the index of any_drop in row; all() passes 1 because the favourite id comes first.
// Flags stored as integers read as true when nonzero.
AlertRule rule_of(const QVariantList& row, int first)
{
    AlertRule r;
    r.any_drop = row[first].toLongLong() != 0;
    r.min_drop_fen = row[first + 1].toLongLong();
    r.min_drop_percent = int(row[first + 2].toLongLong());
    r.at_target = row[first + 3].toLongLong() != 0;
    r.new_low = row[first + 4].toLongLong() != 0;
    r.back_in_stock = row[first + 5].toLongLong() != 0;
    r.on_rise = row[first + 6].toLongLong() != 0;
    r.daily_cap = int(row[first + 7].toLongLong());
    return r;
}

} // namespace

AlertRules::AlertRules(Database& db) : db_(db)
{
    ensure_alert_rule_table(db_);
}

AlertRule AlertRules::get(const QString& favourite_id) const
{
    const auto rows = select_rows(db_, QStringLiteral("select %1 from %2 where %3 = ?").arg(columns(), t::name, t::favourite_id),
                                  {favourite_id});
    // No row gives the default rule, the same value set() turns into a deletion.
    return rows.isEmpty() ? AlertRule{} : rule_of(rows.first(), 0);
}

QHash<QString, AlertRule> AlertRules::all() const
{
    QHash<QString, AlertRule> out;
    for (const auto& row : select_rows(db_, QStringLiteral("select %1, %2 from %3").arg(t::favourite_id, columns(), t::name)))
        out.insert(row[0].toString(), rule_of(row, 1));
    return out;
}

void AlertRules::set(const QString& favourite_id, const AlertRule& rule)
{
    if (favourite_id.isEmpty())
        throw StoreError("an alert rule needs a favourite");
    // Negative amounts or a percent above 100 are refused before anything is written.
    if (rule.min_drop_fen < 0 || rule.min_drop_percent < 0 || rule.min_drop_percent > 100 || rule.daily_cap < 0)
        throw StoreError("an alert rule's amounts must be between zero and their limits");
    // A rule equal to the default deletes the row, so all() lists only rules that differ from it.
    if (rule == AlertRule{}) {
        clear(favourite_id);
        return;
    }
    // Nine placeholders: the favourite id, then the eight columns in columns() order; flags go in
    // as 0 or 1.
    db_.exec(QStringLiteral("insert or replace into %1 (%2, %3) values (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                 .arg(t::name, t::favourite_id, columns()),
             {favourite_id, int(rule.any_drop), rule.min_drop_fen, rule.min_drop_percent, int(rule.at_target),
              int(rule.new_low), int(rule.back_in_stock), int(rule.on_rise), rule.daily_cap});
}

void AlertRules::clear(const QString& favourite_id)
{
    db_.exec(QStringLiteral("delete from %1 where %2 = ?").arg(t::name, t::favourite_id), {favourite_id});
}

StockStates::StockStates(Database& db) : db_(db)
{
    ensure_stock_state_table(db_);
}

StockStates::State StockStates::get(const QString& favourite_id) const
{
    namespace s = stock_state_table;
    const auto rows = select_rows(db_, QStringLiteral("select %1, %2 from %3 where %4 = ?").arg(s::state, s::since_ms, s::name, s::favourite_id),
                                  {favourite_id});
    if (rows.isEmpty())
        return {};
    return {availability_from_page(rows.first()[0].toString()), rows.first()[1].toLongLong()};
}

void StockStates::update(const QString& favourite_id, Availability availability, qint64 now_ms)
{
    namespace s = stock_state_table;
    // Unknown is never stored, so a page without the cell keeps the last known state; writing only
    // on a change keeps since_ms at the first sighting, e.g. OutOfStock seen at 1000 and again at
    // 2000 stays since 1000.
    if (availability == Availability::Unknown || get(favourite_id).availability == availability)
        return;
    db_.exec(QStringLiteral("insert or replace into %1 (%2, %3, %4) values (?, ?, ?)").arg(s::name, s::favourite_id, s::state, s::since_ms),
             {favourite_id, availability_word(availability), now_ms});
}

} // namespace hh
