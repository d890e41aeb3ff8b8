#pragma once
// Thin owners of libpq connections and results. Only pg_db.cpp sees libpq's header.
// Every value reaches the server as a parameter of a statement prepared once per
// connection; no text from outside is ever spliced into SQL.
#include "service/sqlite_db.h"  // DbError

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace hh::service {

// A failure the server reported, with its SQLSTATE code ("23505" a unique violation).
class PgError : public DbError {
public:
    PgError(const std::string& message, std::string sqlstate) : DbError(message), sqlstate_(std::move(sqlstate)) {}
    const std::string& sqlstate() const { return sqlstate_; }

private:
    std::string sqlstate_;
};

// One statement parameter in libpq's text form; nullopt is SQL NULL.
class PgValue {
public:
    PgValue(std::int64_t n) : text_(std::to_string(n)) {}
    PgValue(int n) : text_(std::to_string(n)) {}
    PgValue(std::string_view text) : text_(std::string(text)) {}
    PgValue(const char* text) : text_(std::string(text)) {}
    PgValue(const std::string& text) : text_(text) {}
    PgValue(std::nullopt_t) {}
    const std::optional<std::string>& text() const { return text_; }

private:
    std::optional<std::string> text_;
};

// A one-dimensional array parameter ("{...}"), each element quoted, so a batch of
// rows travels as a few parameters of one statement.
std::string pg_array(const std::vector<std::string>& items);
std::string pg_array(const std::vector<std::int64_t>& items);

// Appends text as one field of COPY's text form, its tabs, line ends and backslashes
// escaped.
void pg_copy_field(std::string& out, std::string_view text);

class PgResult {
public:
    explicit PgResult(pg_result* result = nullptr);
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int rows() const;
    bool null_at(int row, int column) const;
    std::string text_at(int row, int column) const;
    // Valid while the result lives.
    std::string_view text_view(int row, int column) const;
    std::int64_t int_at(int row, int column) const;
    // Rows an INSERT, UPDATE or DELETE touched.
    std::int64_t affected() const;
    pg_result* raw() const { return result_; }

private:
    pg_result* result_ = nullptr;
};

// One connection, used by one thread at a time. It prepares each statement the first
// time it runs it and keeps it for the connection's life.
class PgConnection {
public:
    // conninfo: a libpq connection string ("host=... dbname=...") or a
    // postgresql:// URI. Throws DbError when the server cannot be reached.
    explicit PgConnection(const std::string& conninfo);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs fixed SQL (possibly several statements) without parameters: schema scripts.
    void exec_script(const std::string& sql);
    // Runs one statement with $1, $2, ... bound to params.
    PgResult run(const std::string& sql, std::initializer_list<PgValue> params = {})
    {
        return run(sql, std::vector<PgValue>(params));
    }
    PgResult run(const std::string& sql, const std::vector<PgValue>& params);
    // Runs "COPY ... FROM STDIN" with `rows` as the data, in COPY's text form (each
    // field written by pg_copy_field, tabs between them, a newline after each row).
    void copy_in(const std::string& sql, std::string_view rows);
    // False once the connection to the server is lost or gave up waiting on it; such a
    // connection is dropped.
    bool usable() const;
    // Whether it gave up waiting for the server's answer.
    bool gave_up() const { return gave_up_; }

    // How long a connection waits for the server: to connect, and for each statement's
    // answer. A frozen server (a stopped process, a host gone without a word) answers
    // nothing at all, and neither the server's statement_timeout nor keepalives (the
    // host's kernel still answers those) end such a wait; this does, with a DbError.
    static constexpr int connect_timeout_s = 5;
    static constexpr int answer_timeout_ms = 10000;

private:
    // Waits, within answer_timeout_ms, for the answer to what was just sent.
    PgResult answer(const std::string& what);
    // Waits until a result can be read without blocking, or throws past the deadline.
    void wait_for_answer(const std::string& what, std::chrono::steady_clock::time_point deadline);

    pg_conn* conn_ = nullptr;
    bool gave_up_ = false;
    std::unordered_map<std::string, std::string> prepared_;  // sql -> statement name
};

// BEGIN ... COMMIT; rolls back when left without commit().
class PgTransaction {
public:
    explicit PgTransaction(PgConnection& db, const char* begin = "BEGIN");
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    void commit();

private:
    PgConnection& db_;
    bool open_ = true;
};

// Connections to one database, one per thread using it at the moment.
class PgPool {
public:
    explicit PgPool(std::string conninfo);

    class Lease {
    public:
        Lease(PgPool& pool, std::unique_ptr<PgConnection> c) : pool_(&pool), c_(std::move(c)) {}
        ~Lease();
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        PgConnection& operator*() { return *c_; }
        PgConnection* operator->() { return c_.get(); }

    private:
        PgPool* pool_;
        std::unique_ptr<PgConnection> c_;
    };

    // An idle connection, or a new one when every one is in use. For a short while after
    // the server was found out of reach (a connection failed or gave up waiting), throws
    // DbUnavailable at once instead of trying again: the requests meanwhile are answered
    // quickly and do not hold the service's workers, which other routes need.
    Lease acquire();

    static constexpr std::chrono::milliseconds retry_after{3000};

private:
    void mark_unreachable();

    std::string conninfo_;
    std::atomic<std::chrono::steady_clock::rep> unreachable_until_{0};
    std::mutex mutex_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
};

} // namespace hh::service
