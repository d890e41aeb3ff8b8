/*
 * Wraps libpq for the service. PgConnection opens a connection with bounded waits, prepares each
 * distinct SQL text once, and runs statements, scripts and COPY uploads without waiting past
 * answer_timeout_ms. Every call is sent asynchronously; answer drains all of its results, keeping
 * the first failure, and check turns that failure into DbUnavailable or PgError. Once a wait runs
 * out or the socket fails, gave_up_ stays set and every later call on that connection throws.
 * PgPool hands connections out through Lease, which returns only usable ones to the idle list and,
 * after a connection gave up, refuses new leases for retry_after.
 */
#include "service/pg_db.h"

#include "platform/redaction.h"

#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <utility>

namespace hh::service {
namespace {

std::string trimmed(std::string text)
{
    // libpq messages end in a newline; stripping it keeps each error on one log line.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Throws unless the result says the statement succeeded.
void check(PGconn* conn, const PGresult* result, const std::string& what)
{
    // A null result counts as fatal, and its message then comes from the connection.
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return;
    const char* code = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
    // A lost connection, a server shutting down or a statement past its time-out.
    const std::string state = code ? code : "";
    // A bad connection or a code starting "08" or "57P0", or equal to "57014", gives
    // DbUnavailable, so callers treat it as the database being away; every other failure is a
    // PgError carrying its SQLSTATE.
    if (PQstatus(conn) == CONNECTION_BAD || state.rfind("08", 0) == 0 || state == "57014" ||
        state.rfind("57P0", 0) == 0)
        throw DbUnavailable(what + ": " + trimmed(message ? message : "no answer"));
    throw PgError(what + ": " + trimmed(message ? message : "no answer"), code ? code : "");
}

template <typename T, typename Quote>
std::string array_text(const std::vector<T>& items, Quote quote)
{
    // No items give "{}".
    std::string text = "{";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += ',';
        quote(text, items[i]);
    }
    text += '}';
    return text;
}

} // namespace

std::string pg_array(const std::vector<std::string>& items)
{
    // Every element is double-quoted with '"' and '\' backslashed, so the items a and b"c give
    // {"a","b\"c"}, and the word NULL stays text rather than a null element.
    return array_text(items, [](std::string& out, const std::string& item) {
        out += '"';
        for (char c : item) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    });
}

std::string pg_array(const std::vector<std::int64_t>& items)
{
    // Numbers need no quoting: 1, 2 and 3 give {1,2,3}.
    return array_text(items, [](std::string& out, std::int64_t n) { out += std::to_string(n); });
}

PgResult::PgResult(pg_result* result) : result_(result) {}

PgResult::~PgResult()
{
    PQclear(result_);
}

// A move leaves the source null, so only one object ever clears a given result.
PgResult::PgResult(PgResult&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}

PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    if (this != &other) {
        PQclear(result_);
        result_ = std::exchange(other.result_, nullptr);
    }
    return *this;
}

int PgResult::rows() const
{
    // A null result reads as having no rows.
    return result_ ? PQntuples(result_) : 0;
}

bool PgResult::null_at(int row, int column) const
{
    return PQgetisnull(result_, row, column) != 0;
}

std::string PgResult::text_at(int row, int column) const
{
    return std::string(text_view(row, column));
}

std::string_view PgResult::text_view(int row, int column) const
{
    // The view points into the result's memory and is valid only while this PgResult lives;
    // text_at copies it.
    return std::string_view(PQgetvalue(result_, row, column), size_t(PQgetlength(result_, row, column)));
}

std::int64_t PgResult::int_at(int row, int column) const
{
    const char* text = PQgetvalue(result_, row, column);
    const char* end = text + PQgetlength(result_, row, column);
    std::int64_t n = 0;
    // The whole field must be the number: "12a", an empty text or a NULL column all throw.
    const auto [at, error] = std::from_chars(text, end, n);
    if (error != std::errc() || at != end)
        throw DbError("not a whole number in column " + std::to_string(column) + ": \"" + std::string(text, end) + "\"");
    return n;
}

std::int64_t PgResult::affected() const
{
    const char* text = PQcmdTuples(result_);
    // Commands that report no count give an empty text, which reads as 0.
    return text && *text ? std::stoll(text) : 0;
}

namespace {

// libpq quotes a piece of a connection string it cannot read, which may be a piece of the
// password; such a string is refused without repeating any of it.
const std::string& readable_conninfo(const std::string& conninfo)
{
    char* error = nullptr;
    // Parsed only to learn whether libpq can read it; the options are freed unused and the text is
    // returned as given.
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    PQconninfoFree(options);
    if (error) {
        PQfreemem(error);
        throw DbError("cannot connect to PostgreSQL: the connection string given cannot be read (it is not "
                      "repeated here, as it may hold a password); see the libpq documentation for its form");
    }
    return conninfo;
}

// The bounds on every wait come first, so that a connection string may still set its
// own: the string is expanded after them and wins where it names the same key.
PGconn* connect_bounded(const std::string& conninfo)
{
    // The keepalive values send a first probe after 10 s idle, then one every 5 s, and drop the
    // connection after 3 go unanswered, about 25 s in all.
    const std::string timeout = std::to_string(PgConnection::connect_timeout_s);
    const char* keys[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "dbname", nullptr};
    const char* values[] = {timeout.c_str(), "1", "10", "5", "3", conninfo.c_str(), nullptr};
    // The final 1 makes libpq expand the dbname value as a whole connection string, applied after
    // the keys before it.
    return PQconnectdbParams(keys, values, 1);
}

} // namespace

PgConnection::PgConnection(const std::string& conninfo) : conn_(connect_bounded(readable_conninfo(conninfo)))
{
    // A null PGconn means libpq could not allocate one.
    if (!conn_)
        throw DbError("cannot connect to PostgreSQL: out of memory");
    if (PQstatus(conn_) != CONNECTION_OK) {
        // The message may quote the server's address as given, password and all.
        const std::string message = redact_secrets(trimmed(PQerrorMessage(conn_)));
        // The destructor does not run when a constructor throws, so each failure path finishes the
        // connection itself.
        PQfinish(conn_);
        conn_ = nullptr;
        throw DbUnavailable("cannot connect to PostgreSQL: " + message);
    }
    // Names and texts are UTF-8 throughout the service, whatever the server's default.
    if (PQsetClientEncoding(conn_, "UTF8") != 0) {
        const std::string message = trimmed(PQerrorMessage(conn_));
        PQfinish(conn_);
        conn_ = nullptr;
        throw DbError("PostgreSQL refuses UTF-8: " + message);
    }
    // Notices (e.g. "relation already exists, skipping") are not errors: keep them off
    // the request log.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    // The server ends a statement that runs long by itself, before this side gives up.
    try {
        // An answer time-out of 5000 ms would set 4000 ms on the server, so the server cancels the
        // statement first and check reports it as DbUnavailable.
        exec_script("SET statement_timeout = " + std::to_string(answer_timeout_ms * 8 / 10));
    } catch (...) {
        PQfinish(conn_);
        conn_ = nullptr;
        throw;
    }
}

void PgConnection::wait_for_answer(const std::string& what, std::chrono::steady_clock::time_point deadline)
{
    using Clock = std::chrono::steady_clock;
    // PQisBusy turns false once a whole result has arrived, so the PQgetResult that follows does
    // not block.
    while (PQisBusy(conn_)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            // Set here, the flag keeps a late answer from being read by a later call as its own.
            gave_up_ = true;
            throw DbUnavailable(what + ": PostgreSQL did not answer within " + std::to_string(answer_timeout_ms / 1000) +
                                " s");
        }
        pollfd socket{PQsocket(conn_), POLLIN, 0};
        // poll waits at most what is left of the deadline; on a timeout it returns 0 and the loop
        // then finds no time left, and an interrupted poll (EINTR) just loops.
        const int ready = ::poll(&socket, 1, int(left));
        if ((ready < 0 && errno != EINTR) || (ready > 0 && PQconsumeInput(conn_) == 0)) {
            gave_up_ = true;
            throw DbUnavailable(what + ": " + trimmed(PQerrorMessage(conn_)));
        }
    }
}

PgResult PgConnection::answer(const std::string& what)
{
    // One deadline covers every result of the call, not each result separately.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer_timeout_ms);
    PgResult kept;
    for (;;) {
        wait_for_answer(what, deadline);
        // Results must be read until PQgetResult gives null before the connection takes its next
        // command.
        PgResult next(PQgetResult(conn_));
        if (!next.raw())
            break;
        // A script's first failure is its answer; the results after it are read and dropped.
        const bool failed = kept.raw() && PQresultStatus(kept.raw()) != PGRES_COMMAND_OK &&
                            PQresultStatus(kept.raw()) != PGRES_TUPLES_OK;
        if (!failed)
            kept = std::move(next);
    }
    // kept is the last result, or the first failed one; with no result at all check throws.
    check(conn_, kept.raw(), what);
    return kept;
}

PgConnection::~PgConnection()
{
    PQfinish(conn_);
}

void PgConnection::exec_script(const std::string& sql)
{
    // Only the first 60 characters of the script go into messages, so a long script is named by
    // its opening.
    const std::string what = "\"" + sql.substr(0, 60) + (sql.size() > 60 ? "...\"" : "\"") + " failed";
    if (gave_up_)
        throw DbUnavailable(what + ": the connection gave up on an earlier answer");
    if (!PQsendQuery(conn_, sql.c_str()))
        throw DbUnavailable(what + ": " + trimmed(PQerrorMessage(conn_)));
    answer(what);
}

PgResult PgConnection::run(const std::string& sql, const std::vector<PgValue>& params)
{
    if (gave_up_)
        throw DbUnavailable("\"" + sql + "\" failed: the connection gave up on an earlier answer");
    // Names follow the map's size: the first SQL text prepared becomes "s1", the next "s2", and
    // the same text later reuses its name.
    auto [kept, fresh] = prepared_.try_emplace(sql, "s" + std::to_string(prepared_.size() + 1));
    if (fresh) {
        try {
            const std::string what = "cannot prepare \"" + sql + "\"";
            // Null parameter types let the server infer each parameter's type from the SQL.
            if (!PQsendPrepare(conn_, kept->second.c_str(), sql.c_str(), int(params.size()), nullptr))
                throw DbUnavailable(what + ": " + trimmed(PQerrorMessage(conn_)));
            answer(what);
        } catch (...) {
            // Forgetting the name on failure makes the next run with this text prepare it again,
            // instead of executing a statement the server never took.
            prepared_.erase(kept);
            throw;
        }
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const PgValue& p : params)
        values.push_back(p.text() ? p.text()->c_str() : nullptr);
    const std::string what = "\"" + sql + "\" failed";
    if (!PQsendQueryPrepared(conn_, kept->second.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0))
        throw DbUnavailable(what + ": " + trimmed(PQerrorMessage(conn_)));
    return answer(what);
}

void PgConnection::copy_in(const std::string& sql, std::string_view rows)
{
    const std::string what = "\"" + sql + "\" failed";
    if (gave_up_)
        throw DbUnavailable(what + ": the connection gave up on an earlier answer");
    if (!PQsendQuery(conn_, sql.c_str()))
        throw DbUnavailable(what + ": " + trimmed(PQerrorMessage(conn_)));
    // Only the start of COPY is waited for here; the rows are sent once the server says it is
    // ready for them.
    wait_for_answer(what, std::chrono::steady_clock::now() + std::chrono::milliseconds(answer_timeout_ms));
    PgResult started(PQgetResult(conn_));
    if (!started.raw() || PQresultStatus(started.raw()) != PGRES_COPY_IN) {
        // Refused before any row went: the error is the answer; what follows it is dropped.
        for (PgResult rest(PQgetResult(conn_)); rest.raw(); rest = PgResult(PQgetResult(conn_))) {
        }
        check(conn_, started.raw(), what);
        // Reached when the statement succeeded but did not start a COPY FROM STDIN, so nothing
        // took the rows.
        throw PgError(what + ": the server did not take the rows", "");
    }
    if (PQputCopyData(conn_, rows.data(), int(rows.size())) != 1 || PQputCopyEnd(conn_, nullptr) != 1) {
        // A failed send leaves the copy half done, so the connection is not used again.
        gave_up_ = true;
        throw DbUnavailable(what + ": " + trimmed(PQerrorMessage(conn_)));
    }
    answer(what);
}

void pg_copy_field(std::string& out, std::string_view text)
{
    for (const char c : text) {
        // COPY text-format escaping: a raw tab or newline would split a field or row, and a raw
        // backslash would start an escape, so "a<TAB>b" is written as "a\tb".
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

bool PgConnection::usable() const
{
    // Only a connection with no open or failed transaction is fit to go back to the pool.
    return !gave_up_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
}

PgTransaction::PgTransaction(PgConnection& db, const char* begin) : db_(db)
{
    // begin runs as a script, so it may be plain "BEGIN" or name an isolation level.
    db_.exec_script(begin);
}

PgTransaction::~PgTransaction()
{
    if (!open_)
        return;
    try {
        // Runs only when commit was never reached or threw; a failed rollback is swallowed so the
        // destructor does not throw.
        db_.exec_script("ROLLBACK");
    } catch (const DbError&) {
        // A lost connection ends its transaction by itself; the pool drops it.
    }
}

void PgTransaction::commit()
{
    db_.exec_script("COMMIT");
    // open_ turns false only after COMMIT succeeds, so a failed commit still gets its rollback
    // from the destructor.
    open_ = false;
}

PgPool::PgPool(std::string conninfo) : conninfo_(std::move(conninfo)) {}

void PgPool::mark_unreachable()
{
    // The deadline is kept as steady_clock ticks in an atomic, so acquire reads it without the
    // mutex.
    unreachable_until_ = (std::chrono::steady_clock::now() + retry_after).time_since_epoch().count();
}

PgPool::Lease PgPool::acquire()
{
    // While marked unreachable, acquire fails at once instead of letting every request wait out
    // its own connect time-out.
    if (std::chrono::steady_clock::now().time_since_epoch().count() < unreachable_until_.load())
        throw DbUnavailable("PostgreSQL was out of reach a moment ago; tried again in a few seconds");
    {
        std::lock_guard lock(mutex_);
        // The connection returned last is reused first.
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(c));
        }
    }
    try {
        // The new connection is opened outside the lock, so a slow connect does not hold back
        // requests that find an idle one.
        return Lease(*this, std::make_unique<PgConnection>(conninfo_));
    } catch (const DbUnavailable&) {
        mark_unreachable();
        throw;
    }
}

PgPool::Lease::~Lease()
{
    // A connection that gave up marks the whole pool unreachable for retry_after.
    if (c_ && c_->gave_up())
        pool_->mark_unreachable();
    // An unusable connection is not returned; c_ destroys it with the lease, which finishes it.
    if (!c_ || !c_->usable())
        return;
    std::lock_guard lock(pool_->mutex_);
    pool_->idle_.push_back(std::move(c_));
}

} // namespace hh::service
