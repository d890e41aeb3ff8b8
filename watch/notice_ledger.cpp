#include "watch/notice_ledger.h"

#include "store/database.h"
#include "store/notice_ledger_table.h"
#include "store/rows.h"
#include "store/schema.h"

#include <QDateTime>

namespace hh {

namespace t = notice_ledger_table;

NoticeLedger::NoticeLedger(Database& db) : db_(db)
{
    ensure_notice_ledger_table(db_);
}

bool NoticeLedger::contains(const QString& favourite_id, qint64 fen) const
{
    return !select_rows(db_, QStringLiteral("select 1 from %1 where %2 = ? and %3 = ?").arg(t::name, t::favourite_id, t::price_fen),
                        {favourite_id, fen})
                .isEmpty();
}

bool NoticeLedger::record(const QString& favourite_id, qint64 fen)
{
    if (contains(favourite_id, fen))
        return false;
    db_.exec(QStringLiteral("insert into %1 (%2, %3, %4) values (?, ?, ?)").arg(t::name, t::favourite_id, t::price_fen, t::sent_time),
             {favourite_id, fen, QDateTime::currentDateTime().toString(Qt::ISODate)});
    return true;
}

void NoticeLedger::release(const QString& favourite_id, qint64 fen)
{
    db_.exec(QStringLiteral("delete from %1 where %2 = ? and %3 = ?").arg(t::name, t::favourite_id, t::price_fen),
             {favourite_id, fen});
}

} // namespace hh
