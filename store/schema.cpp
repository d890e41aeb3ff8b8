#include "store/schema.h"

#include "store/alert_rule_table.h"
#include "store/channel_ledger_table.h"
#include "store/database.h"
#include "store/notice_ledger_table.h"
#include "store/rows.h"
#include "store/stock_state_table.h"
#include "store/target_price_table.h"

namespace hh {

// Prices, popularity and days are numeric so that "order by" and client sorts follow
// their values; NUMERIC turns a price written as "199.00" into 199 and "199.5" into
// 199.5. Names that are keywords are quoted.
QString schema_sql()
{
    return QStringLiteral(
        "create table word (word TEXT, \"count\" INTEGER DEFAULT 0);\n"
        "create table cxnr (bh INTEGER, cph TEXT, cpmc TEXT, xtp TEXT, dtp TEXT, rc NUMERIC,"
        " jg NUMERIC, cplj TEXT, sjlx TEXT, cxsj TEXT, hdxx TEXT, zpbz TEXT, pjjb TEXT,"
        " \"check\" TEXT, bz1 TEXT, bz2 TEXT, cxrq INTEGER);\n"
        "create table scnr (ufid TEXT, \"user\" TEXT, scid TEXT, cph TEXT, cpmc TEXT, xtp TEXT,"
        " dtp TEXT, scsj TEXT, scjg NUMERIC, gxjg NUMERIC, cplj TEXT, sjlx TEXT, scrq INTEGER,"
        " bz2 TEXT, jjcj TEXT, bz1 TEXT);\n"
        "create table tpb (word TEXT, tpid TEXT, bh TEXT);\n"
        "create index tpb_word on tpb (word);\n"
        "create table xxb (ver TEXT, u TEXT, p TEXT, a TEXT, b TEXT);\n") +
           target_price_table_sql() + notice_ledger_table_sql() + alert_rule_table_sql() +
           stock_state_table_sql() + channel_ledger_table_sql();
}

// Prices in whole fen as INTEGER: a target or an announced price is compared exactly,
// never through a binary fraction.
QString target_price_table_sql()
{
    namespace t = target_price_table;
    return QStringLiteral("create table if not exists %1 (%2 TEXT PRIMARY KEY NOT NULL, %3 INTEGER NOT NULL);\n")
        .arg(t::name, t::favourite_id, t::price_fen);
}

QString notice_ledger_table_sql()
{
    namespace t = notice_ledger_table;
    return QStringLiteral("create table if not exists %1 (%2 TEXT NOT NULL, %3 INTEGER NOT NULL, %4 TEXT,"
                          " PRIMARY KEY (%2, %3));\n")
        .arg(t::name, t::favourite_id, t::price_fen, t::sent_time);
}

QString alert_rule_table_sql()
{
    namespace t = alert_rule_table;
    return QStringLiteral("create table if not exists %1 (%2 TEXT PRIMARY KEY NOT NULL, %3 INTEGER NOT NULL,"
                          " %4 INTEGER NOT NULL, %5 INTEGER NOT NULL, %6 INTEGER NOT NULL, %7 INTEGER NOT NULL,"
                          " %8 INTEGER NOT NULL, %9 INTEGER NOT NULL, %10 INTEGER NOT NULL);\n")
        .arg(t::name, t::favourite_id, t::any_drop, t::min_drop_fen, t::min_drop_percent, t::at_target, t::new_low,
             t::back_in_stock, t::on_rise)
        .arg(t::daily_cap);
}

QString stock_state_table_sql()
{
    namespace t = stock_state_table;
    return QStringLiteral("create table if not exists %1 (%2 TEXT PRIMARY KEY NOT NULL, %3 TEXT NOT NULL, %4 INTEGER NOT NULL);\n")
        .arg(t::name, t::favourite_id, t::state, t::since_ms);
}

QString channel_ledger_table_sql()
{
    namespace t = channel_ledger_table;
    return QStringLiteral("create table if not exists %1 (%2 TEXT NOT NULL, %3 INTEGER NOT NULL, %4 TEXT NOT NULL,"
                          " %5 TEXT NOT NULL, %6 INTEGER NOT NULL, PRIMARY KEY (%2, %3, %4, %5));\n")
        .arg(t::name, t::favourite_id, t::price_fen, t::event, t::channel, t::sent_ms);
}

namespace {

// Looks before it creates, so a file that has the table is only read: the client and the
// watcher then never queue on the write lock for nothing.
void ensure_table(Database& db, QLatin1String name, const QString& create_sql)
{
    const auto found = select_rows(db, QStringLiteral("select 1 from sqlite_master where type = 'table' and name = ?"),
                                   {QString(name)});
    if (found.isEmpty())
        db.exec(create_sql);
}

} // namespace

void ensure_target_price_table(Database& db)
{
    ensure_table(db, target_price_table::name, target_price_table_sql());
}

void ensure_notice_ledger_table(Database& db)
{
    ensure_table(db, notice_ledger_table::name, notice_ledger_table_sql());
}

void ensure_alert_rule_table(Database& db)
{
    ensure_table(db, alert_rule_table::name, alert_rule_table_sql());
}

void ensure_stock_state_table(Database& db)
{
    ensure_table(db, stock_state_table::name, stock_state_table_sql());
}

void ensure_channel_ledger_table(Database& db)
{
    ensure_table(db, channel_ledger_table::name, channel_ledger_table_sql());
}

} // namespace hh
