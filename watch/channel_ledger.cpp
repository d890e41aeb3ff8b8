/*
 * Keeps the notices per channel as rows keyed by favourite, price, event and channel. record looks
 * before it inserts, so inside a write transaction it adds each key only once; release deletes the
 * same key so a later check can claim it again, and sent_since counts the rows for the day's cap.
 */
#include "watch/channel_ledger.h"

#include "store/channel_ledger_table.h"
#include "store/database.h"
#include "store/rows.h"
#include "store/schema.h"

namespace hh {

namespace t = channel_ledger_table;

QString notice_event::back_in_stock(qint64 out_since_ms)
{
    // An offer out of stock since 5000 gives the event stock:5000, so each time it goes out anew
    // yields a fresh key.
    return QStringLiteral("stock:") + QString::number(out_since_ms);
}

ChannelLedger::ChannelLedger(Database& db) : db_(db)
{
    ensure_channel_ledger_table(db_);
}

bool ChannelLedger::contains(const QString& favourite_id, qint64 fen, const QString& event, const QString& channel) const
{
    return !select_rows(db_,
                        QStringLiteral("select 1 from %1 where %2 = ? and %3 = ? and %4 = ? and %5 = ?")
                            .arg(t::name, t::favourite_id, t::price_fen, t::event, t::channel),
                        {favourite_id, fen, event, channel})
                .isEmpty();
}

// Unlike contains, the price is not matched, so the event is found whatever price it was recorded
// at.
bool ChannelLedger::contains_event(const QString& favourite_id, const QString& event, const QString& channel) const
{
    return !select_rows(db_,
                        QStringLiteral("select 1 from %1 where %2 = ? and %3 = ? and %4 = ?")
                            .arg(t::name, t::favourite_id, t::event, t::channel),
                        {favourite_id, event, channel})
                .isEmpty();
}

bool ChannelLedger::record(const QString& favourite_id, qint64 fen, const QString& event, const QString& channel,
                           qint64 now_ms)
{
    if (contains(favourite_id, fen, event, channel))
        return false;
    db_.exec(QStringLiteral("insert into %1 (%2, %3, %4, %5, %6) values (?, ?, ?, ?, ?)")
                 .arg(t::name, t::favourite_id, t::price_fen, t::event, t::channel, t::sent_ms),
             {favourite_id, fen, event, channel, now_ms});
    return true;
}

void ChannelLedger::release(const QString& favourite_id, qint64 fen, const QString& event, const QString& channel)
{
    db_.exec(QStringLiteral("delete from %1 where %2 = ? and %3 = ? and %4 = ? and %5 = ?")
                 .arg(t::name, t::favourite_id, t::price_fen, t::event, t::channel),
             {favourite_id, fen, event, channel});
}

int ChannelLedger::sent_since(const QString& favourite_id, const QString& channel, qint64 from_ms) const
{
    // Counting distinct sent_ms makes rows recorded with the same now_ms count once: rows sent at
    // 100, 100 and 200 give 2.
    const auto rows = select_rows(db_,
                                  QStringLiteral("select count(distinct %1) from %2 where %3 = ? and %4 = ? and %1 >= ?")
                                      .arg(t::sent_ms, t::name, t::favourite_id, t::channel),
                                  {favourite_id, channel, from_ms});
    return rows.isEmpty() ? 0 : int(rows.first().first().toLongLong());
}

} // namespace hh
