/*
 * Wraps the SQLite C library in connections, cached prepared statements, transactions and a pool
 * of reusable connections. A Connection opens the file with WAL journaling and foreign keys on,
 * and keeps one compiled Statement per distinct SQL text, which callers bind, step and reset
 * between uses. A Transaction begins when built and rolls back when destroyed unless commit() ran.
 * ConnectionPool hands out Leases that put their connection back on the idle list when they end.
 * Engine failures become DbUnavailable when the file was busy or locked, and DbError otherwise.
 */
#include "service/sqlite_db.h"

#include <sqlite3.h>

#include <mutex>

namespace hh::service {
namespace {

// Masks the extended error code to its primary code, so every busy or locked variant becomes the
// retryable DbUnavailable; a null handle means the open itself ran out of memory.
[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    const std::string message = what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    const int code = db ? (sqlite3_errcode(db) & 0xFF) : SQLITE_NOMEM;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        throw DbUnavailable(message);
    throw DbError(message);
}

} // namespace

Connection::Connection(const std::filesystem::path& file)
{
    // Nothing here reads the engine's memory figures, and keeping them takes a global
    // lock on every allocation (an import makes millions). Only possible before the
    // engine starts; later it is refused, and nothing changes.
    static std::once_flag engine_setup;
    std::call_once(engine_setup, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    // One thread at a time uses a connection, so the engine needs no lock of its own.
    const int rc = sqlite3_open_v2(file.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        // The engine can hand back a handle even when opening fails, and that handle must still be
        // closed.
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError("cannot open " + file.string() + ": " + msg);
    }
    // A statement meeting another connection's lock waits up to 10 s before failing as busy.
    sqlite3_busy_timeout(db_, 10000);
    try {
        // For a new file only (a file's page size is fixed once written): an import writes
        // each page twice through the log, a call each, and larger pages take a quarter of
        // the calls; a million-offer import ran a quarter faster.
        exec("PRAGMA page_size=16384");
        try {
            exec("PRAGMA journal_mode=WAL");
        } catch (const DbError&) {
            // Only a lock held past the timeout turns into DbUnavailable with advice; any other
            // failure is rethrown as the DbError it was.
            if ((sqlite3_errcode(db_) & 0xFF) != SQLITE_BUSY)
                throw;
            throw DbUnavailable(file.string() +
                                " stayed locked for 10 s: another process writes it on its own (an import run while "
                                "no service had the folder open); try again once it has ended");
        }
        exec("PRAGMA foreign_keys=ON");
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

Connection::~Connection()
{
    // Finalizes the cached statements first, since close_v2 would otherwise keep the handle alive
    // until they were.
    statements_.clear();
    sqlite3_close_v2(db_);
}

Statement& Connection::prepared(const std::string& sql)
{
    // A new SQL text gets an empty slot here, so each text is compiled once, on its first use.
    auto& kept = statements_[sql];
    if (!kept)
        kept = std::make_unique<Statement>(*this, sql);
    return *kept;
}

void Connection::exec(const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw DbError("\"" + sql + "\" failed: " + msg);
    }
}

std::int64_t Connection::last_insert_id() const
{
    return sqlite3_last_insert_rowid(db_);
}

int Connection::changes() const
{
    return sqlite3_changes(db_);
}

Statement::Statement(Connection& db, const std::string& sql) : db_(db)
{
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), int(sql.size()), &stmt_, nullptr) != SQLITE_OK)
        fail(db.handle(), "cannot prepare \"" + sql + "\"");
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        fail(db_.handle(), "cannot bind parameter " + std::to_string(index));
    return *this;
}

Statement& Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes the engine copy the text, so the caller's buffer may go away at once.
    if (sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(db_.handle(), "cannot bind parameter " + std::to_string(index));
    return *this;
}

Statement& Statement::bind_kept(int index, std::string_view text)
{
    // SQLITE_STATIC reads the text in place: it must stay alive until the statement is rebound or
    // reset.
    if (sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_STATIC) != SQLITE_OK)
        fail(db_.handle(), "cannot bind parameter " + std::to_string(index));
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The SQL is copied before the reset that leaves the cached statement ready to run again.
    const std::string sql = sqlite3_sql(stmt_);
    sqlite3_reset(stmt_);
    fail(db_.handle(), "\"" + sql + "\" failed");
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset()
{
    // Also clears bindings, so unbound parameters read as NULL; rewind keeps them for a rerun with
    // the same values.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

void Statement::rewind()
{
    sqlite3_reset(stmt_);
}

std::int64_t Statement::int_at(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::text_at(int column) const
{
    const auto* p = sqlite3_column_text(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    // A NULL column yields a null pointer and so an empty string; use null_at to tell NULL from
    // ''.
    return p ? std::string(reinterpret_cast<const char*>(p), size_t(n)) : std::string();
}

std::string_view Statement::text_view(int column) const
{
    const auto* p = sqlite3_column_text(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    // The view points into the engine's buffer and lasts only until the next step or reset.
    return p ? std::string_view(reinterpret_cast<const char*>(p), size_t(n)) : std::string_view();
}

bool Statement::null_at(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(Connection& db, Kind kind) : db_(db)
{
    // IMMEDIATE takes the write lock at once, so a writer waits out the busy timeout here instead
    // of failing midway.
    Query(db_, kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN")->run();
}

Transaction::~Transaction()
{
    if (open_) {
        try {
            Query(db_, "ROLLBACK")->run();
        } catch (const DbError&) {
            // A failed statement may already have ended the transaction.
        }
    }
}

void Transaction::commit()
{
    Query(db_, "COMMIT")->run();
    // Cleared only after COMMIT succeeds, so a failed commit still rolls back in the destructor.
    open_ = false;
}

ConnectionPool::ConnectionPool(std::filesystem::path file) : file_(std::move(file)) {}

ConnectionPool::Lease::~Lease()
{
    // A lease without a connection has nothing to return.
    if (!c_)
        return;
    std::lock_guard lock(pool_->mutex_);
    pool_->idle_.push_back(std::move(c_));
}

ConnectionPool::Lease ConnectionPool::acquire()
{
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(c));
        }
    }
    // Opened outside the mutex, so a slow open does not hold up other callers; each call finding
    // no idle connection adds one more.
    return Lease(*this, std::make_unique<Connection>(file_));
}

} // namespace hh::service
