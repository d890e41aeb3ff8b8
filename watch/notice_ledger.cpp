#include "watch/notice_ledger.h"

#include "store/database.h"
#include "store/notice_ledger_table.h"
#include "store/rows.h"
#include "store/schema.h"

#include <QDateTime>

namespace hh {

namespace t = notice_ledger_table;

// An instant, so that rows written on either side of a change of zone or of summer time
// still order by when they were sent: "2026-11-01T05:50:00Z".
namespace {
QString sent_time_text(qint64 at_ms)
{
    return QDateTime::fromMSecsSinceEpoch(at_ms, Qt::UTC).toString(Qt::ISODate);
}
} // namespace

NoticeLedger::NoticeLedger(Database& db, const Clock& clock) : db_(db), clock_(clock)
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
             {favourite_id, fen, sent_time_text(clock_.now_ms())});
    return true;
}

void NoticeLedger::release(const QString& favourite_id, qint64 fen)
{
    db_.exec(QStringLiteral("delete from %1 where %2 = ? and %3 = ?").arg(t::name, t::favourite_id, t::price_fen),
             {favourite_id, fen});
}

} // namespace hh
