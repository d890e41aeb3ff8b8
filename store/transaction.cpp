/*
 * Scopes a write transaction: it begins one only when the connection is in autocommit mode, so a
 * nested instance joins the outer transaction. It rolls back on destruction unless commit or
 * rollback ran first.
 */
#include "store/transaction.h"

#include "store/sqlite.h"

namespace hh {

WriteTransaction::WriteTransaction(Database& db) : db_(db), own_(sqlite3_get_autocommit(db.handle()) != 0)
{
    if (own_)
        db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

WriteTransaction::~WriteTransaction()
{
    if (own_ && sqlite3_get_autocommit(db_.handle()) == 0)
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::commit()
{
    if (own_)
        db_.exec(QStringLiteral("COMMIT"));
    own_ = false;
}

void WriteTransaction::rollback()
{
    if (own_ && sqlite3_get_autocommit(db_.handle()) == 0)
        db_.exec(QStringLiteral("ROLLBACK"));
    own_ = false;
}

} // namespace hh
