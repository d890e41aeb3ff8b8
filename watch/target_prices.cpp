/*
 * Keeps one target price in fen per favourite id in its own table, which the constructor creates
 * when missing. get gives nullopt for a favourite without a row and all gives every row. set
 * checks its arguments and then replaces any row for the id; clear deletes that row.
 */
#include "watch/target_prices.h"

#include "store/database.h"
#include "store/rows.h"
#include "store/schema.h"
#include "store/target_price_table.h"

namespace hh {

namespace t = target_price_table;

TargetPrices::TargetPrices(Database& db) : db_(db)
{
    // The table is made before any query, so get and all on a fresh or older file find it empty
    // rather than failing.
    ensure_target_price_table(db_);
}

std::optional<qint64> TargetPrices::get(const QString& favourite_id) const
{
    const auto rows =
        select_rows(db_, QStringLiteral("select %1 from %2 where %3 = ?").arg(t::price_fen, t::name, t::favourite_id),
                    {favourite_id});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().first().toLongLong();
}

QHash<QString, qint64> TargetPrices::all() const
{
    QHash<QString, qint64> out;
    for (const auto& row :
         select_rows(db_, QStringLiteral("select %1, %2 from %3").arg(t::favourite_id, t::price_fen, t::name)))
        out.insert(row[0].toString(), row[1].toLongLong());
    return out;
}

void TargetPrices::set(const QString& favourite_id, qint64 fen)
{
    // Both checks throw StoreError before the database is touched, so a refused call leaves the
    // stored target as it was.
    if (favourite_id.isEmpty())
        throw StoreError("a target price needs a favourite");
    if (fen <= 0)
        throw StoreError("a target price must be above zero");
    // The engine predates upserts; the id is the key, so a replace changes the one row.
    db_.exec(QStringLiteral("insert or replace into %1 (%2, %3) values (?, ?)").arg(t::name, t::favourite_id, t::price_fen),
             {favourite_id, fen});
}

void TargetPrices::clear(const QString& favourite_id)
{
    // Clearing a favourite with no target deletes nothing and raises nothing.
    db_.exec(QStringLiteral("delete from %1 where %2 = ?").arg(t::name, t::favourite_id), {favourite_id});
}

} // namespace hh
