#pragma once
#include <QString>

namespace hh {

class Database;

// The statements that create the tables of a new hhmd.dat: the five the client always
// had and the ones added since.
QString schema_sql();

// Tables added after files were first delivered. A file without them opens as before;
// the first use makes them (each is a "create table if not exists").
QString target_price_table_sql();
QString notice_ledger_table_sql();
void ensure_target_price_table(Database& db);
void ensure_notice_ledger_table(Database& db);
QString alert_rule_table_sql();
QString stock_state_table_sql();
QString channel_ledger_table_sql();
void ensure_alert_rule_table(Database& db);
void ensure_stock_state_table(Database& db);
void ensure_channel_ledger_table(Database& db);

} // namespace hh
