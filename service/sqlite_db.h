#pragma once
// Thin owners of SQLite connections and their prepared statements. Only
// sqlite_db.cpp sees the engine's header.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace hh::service {

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database cannot be reached or did not answer within its bound (a server down or
// frozen, a lock held past the busy time-out): no fault of the request, which may be
// tried again once the database is back.
class DbUnavailable : public DbError {
public:
    using DbError::DbError;
};

class Statement;

// One connection, used by one thread at a time. It keeps every statement it has
// prepared, so a statement is compiled once per connection, not once per request.
class Connection {
public:
    // Opens (creating when missing) a plain, unkeyed file in WAL mode with a busy
    // time-out, so a command-line tool can write while the server runs.
    explicit Connection(const std::filesystem::path& file);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(const std::string& sql);
    std::int64_t last_insert_id() const;
    int changes() const;
    sqlite3* handle() const { return db_; }

    // The kept statement for sql; use it through Query, which resets it afterwards.
    Statement& prepared(const std::string& sql);

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Statement>> statements_;
};

class Statement {
public:
    Statement(Connection& db, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1, as in the engine.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    // Text that stays where it is until the statement is reset: the engine reads it in
    // place instead of copying it.
    Statement& bind_kept(int index, std::string_view text);

    // True while a row is available; false when done. Errors throw.
    bool step();
    // Runs a statement that returns no rows to its end.
    void run();
    void reset();
    // Ready to run again with the values bound so far.
    void rewind();

    std::int64_t int_at(int column) const;
    std::string text_at(int column) const;
    // Valid until the statement steps on or is reset.
    std::string_view text_view(int column) const;
    bool null_at(int column) const;

private:
    Connection& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A kept statement borrowed for one use. It is reset when the use ends, so no read
// stays open (an unfinished read would pin the connection to an old state of the
// file) and no binding carries over to the next use.
class Query {
public:
    Query(Connection& db, const std::string& sql) : s_(db.prepared(sql)) {}
    ~Query() { s_.reset(); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Statement* operator->() { return &s_; }
    Statement& operator*() { return s_; }

private:
    Statement& s_;
};

// BEGIN IMMEDIATE (or a deferred BEGIN for reads) ... COMMIT; rolls back when left
// without commit().
class Transaction {
public:
    enum class Kind { Write, Read };
    explicit Transaction(Connection& db, Kind kind = Kind::Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& db_;
    bool open_ = true;
};

// Connections to one file, one per thread that is using the file at the moment:
// readers never wait for each other, and WAL lets them read while one writes.
class ConnectionPool {
public:
    explicit ConnectionPool(std::filesystem::path file);

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> c) : pool_(&pool), c_(std::move(c)) {}
        ~Lease();
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection& operator*() { return *c_; }
        Connection* operator->() { return c_.get(); }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<Connection> c_;
    };

    // An idle connection, or a new one when every one is in use.
    Lease acquire();

private:
    std::filesystem::path file_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

} // namespace hh::service
