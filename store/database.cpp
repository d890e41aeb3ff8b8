#include "store/database.h"

#include "store/schema.h"
#include "store/sqlite.h"
#include "store/statement.h"
#include "store/statement_cache.h"

#include <QFile>
#include <QFileInfo>

namespace hh {

using detail::Statement;
using detail::throw_engine_error;

namespace {

void run_plain(sqlite3* db, const QString& sql)
{
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw_engine_error(db);
}

} // namespace

QString pragma_key_statement(const QString& password)
{
    QString quoted = password;
    quoted.replace('\'', "''");
    return "PRAGMA key = '" + quoted + "'";
}

Database::Database(sqlite3* db, QString path)
    : db_(db), path_(std::move(path)), statements_(std::make_unique<detail::StatementCache>(db))
{
}

Database::~Database()
{
    // Statements are finalized before the connection they belong to.
    statements_.reset();
    sqlite3_close_v2(db_);
}

std::unique_ptr<Database> Database::open(const QString& path, const QString& password)
{
    return open_with(path, password, SQLITE_OPEN_READWRITE);
}

std::unique_ptr<Database> Database::open_with(const QString& path, const QString& password,
                                              int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    // The engine hands out a handle even when opening fails; it is owned from here on.
    std::unique_ptr<Database> db(new Database(raw, path));
    if (rc != SQLITE_OK) {
        if (!raw)
            throw StoreError(sqlite3_errstr(rc));
        throw_engine_error(raw);
    }
    run_plain(raw, pragma_key_statement(password));
    // The key is only checked when a page is read: a wrong one fails here.
    run_plain(raw, "select count(*) from sqlite_master");
    // WAL with synchronous=NORMAL keeps the file consistent through a crash or power
    // loss (at worst the last commits are lost) while each row stored on its own stays
    // cheap; the timeout lets a second connection wait out a writer instead of failing.
    run_plain(raw, "PRAGMA journal_mode=WAL");
    run_plain(raw, "PRAGMA synchronous=NORMAL");
    // Every row is its own commit, so a result page adds thousands of frames to the log;
    // copying them back every 1,000 frames (the default) spent more on the copies and
    // their syncs than on the rows. Ten thousand frames of 1 KiB keep the log near 10 MB.
    run_plain(raw, "PRAGMA wal_autocheckpoint=10000");
    run_plain(raw, "PRAGMA foreign_keys=OFF");
    sqlite3_busy_timeout(raw, 5000);
    return db;
}

void Database::create(const QString& path, const QString& password)
{
    if (QFileInfo::exists(path))
        throw StoreError(QString("%1 exists").arg(path).toStdString());
    try {
        auto db = open_with(path, password, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        run_plain(db->db_, "BEGIN");
        try {
            run_plain(db->db_, schema_sql());
            run_plain(db->db_, "COMMIT");
        } catch (...) {
            sqlite3_exec(db->db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (...) {
        // A half-made file would be taken for a delivered one on the next start.
        QFile::remove(path);
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
        throw;
    }
}

void Database::exec(const QString& sql, const QVariantList& params)
{
    // A text of one statement runs on its kept prepared statement.
    if (auto st = statements_->single(sql)) {
        const int count = (*st)->parameter_count();
        if (count > params.size())
            throw StoreError(QString("the statement needs more than %1 parameters")
                                 .arg(params.size())
                                 .toStdString());
        if (count < params.size())
            throw StoreError(QString("%1 parameters given, the statement takes %2")
                                 .arg(params.size())
                                 .arg(count)
                                 .toStdString());
        for (int i = 1; i <= count; ++i)
            (*st)->bind(i, params[i - 1]);
        while ((*st)->step()) {
        }
        return;
    }
    const QByteArray text = sql.toUtf8();
    const char* pos = text.constData();
    const char* const end = pos + text.size();
    qsizetype used = 0;
    // Every statement of the text runs in turn; each takes the next parameters it needs.
    while (pos < end) {
        Statement st(db_, pos, int(end - pos), &pos);
        if (st.empty())
            break;
        const int count = st.parameter_count();
        if (used + count > params.size())
            throw StoreError(QString("the statement needs more than %1 parameters")
                                 .arg(params.size())
                                 .toStdString());
        for (int i = 1; i <= count; ++i)
            st.bind(i, params[used++]);
        while (st.step()) {
        }
    }
    if (used != params.size())
        throw StoreError(QString("%1 parameters given, the statement takes %2")
                             .arg(params.size())
                             .arg(used)
                             .toStdString());
}

} // namespace hh
