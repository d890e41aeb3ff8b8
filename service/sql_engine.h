#pragma once
// What the store's rules need of a database, the same for every engine: statements
// whose parameters are written ?1, ?2, ... in every engine, rows read forward,
// transactions, and batches of rows written at once. SQLite and PostgreSQL each give
// it in their own way (sqlite_engine.h, pg_engine.h); the rules themselves
// (sql_store.h) are written once over it.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hh::service {

// One statement parameter: a whole number, a text or SQL NULL.
class SqlValue {
public:
    SqlValue(std::int64_t n) : value_(n) {}
    SqlValue(int n) : value_(std::int64_t(n)) {}
    SqlValue(std::string_view text) : value_(std::string(text)) {}
    SqlValue(const char* text) : value_(std::string(text)) {}
    SqlValue(const std::string& text) : value_(text) {}
    SqlValue(std::nullopt_t) {}

    bool is_null() const { return std::holds_alternative<std::monostate>(value_); }
    const std::int64_t* number() const { return std::get_if<std::int64_t>(&value_); }
    const std::string* text() const { return std::get_if<std::string>(&value_); }

private:
    std::variant<std::monostate, std::int64_t, std::string> value_;
};

using SqlParams = std::vector<SqlValue>;

// The rows of one statement, read forward. Columns are numbered from 0.
class SqlRows {
public:
    virtual ~SqlRows() = default;
    // Moves to the next row; false when there is none.
    virtual bool next() = 0;
    virtual std::int64_t int_at(int column) const = 0;
    virtual std::string text_at(int column) const = 0;
    // The same without a copy, valid until the next call of next().
    virtual std::string_view text_view(int column) const = 0;
    virtual bool null_at(int column) const = 0;
};

// Rows to write in one go, column by column: a column holds a value for every row, or
// one value that every row takes.
class SqlBatch {
public:
    enum class Type { Number, Text };
    struct Column {
        std::string name;
        Type type;
        std::vector<std::int64_t> numbers;
        std::vector<std::string> texts;
        std::optional<SqlValue> every_row;
    };

    SqlBatch& numbers(std::string name, std::vector<std::int64_t> values);
    SqlBatch& texts(std::string name, std::vector<std::string> values);
    SqlBatch& same(std::string name, Type type, SqlValue value);

    const std::vector<Column>& columns() const { return columns_; }
    size_t rows() const { return rows_; }
    // The value of row `row` in column `column`.
    SqlValue at(size_t column, size_t row) const;

private:
    std::vector<Column> columns_;
    size_t rows_ = 0;
};

// One connection, leased for one piece of work and used by one thread.
class SqlSession {
public:
    virtual ~SqlSession() = default;

    // The rows of a statement; at most one unfinished read per statement text.
    virtual std::unique_ptr<SqlRows> query(const std::string& sql, const SqlParams& params = {}) = 0;
    // The same for a read of many rows inside a transaction, which the engine hands over
    // a piece at a time where it would otherwise hold all of them at once.
    virtual std::unique_ptr<SqlRows> query_in_pieces(const std::string& sql, const SqlParams& params = {})
    {
        return query(sql, params);
    }
    // Runs a statement to its end; returns how many rows it inserted, changed or deleted.
    virtual std::int64_t run(const std::string& sql, const SqlParams& params = {}) = 0;
    // The same for one statement that writes outside any transaction, a change of its
    // own: it waits for this process's other writers where the engine needs that.
    virtual std::int64_t write(const std::string& sql, const SqlParams& params = {}) = 0;
    // Inserts every row of the batch into `table`.
    virtual void insert(const std::string& table, const SqlBatch& rows) = 0;
    // Sets the batch's other columns of the rows whose `key` (the batch's first column)
    // matches.
    virtual void update(const std::string& table, const SqlBatch& rows) = 0;

    // An "INSERT INTO ..." statement spelt so that a row whose key is taken is left out
    // without an error.
    virtual std::string skipping_taken_keys(const std::string& insert) const = 0;
    // " FOR UPDATE" where the engine locks rows read for a change, else nothing.
    virtual const char* for_update() const = 0;
    // Within a write transaction: waits until no other process imports a feed.
    virtual void serialize_imports() = 0;
    // Whether a write transaction may drop and build indexes without holding readers
    // off meanwhile (they go on reading the data as it was before it).
    virtual bool builds_indexes_unseen() const = 0;
    // Outside any transaction, for a process that does nothing but one import: when no
    // other connection has the store open, lets the engine write new pages once instead
    // of through a log readers share, holding every other process off until
    // share_again(). True when it did.
    virtual bool write_alone() { return false; }
    // Lets other processes read beside a writer again after write_alone().
    virtual void share_again() noexcept {}

    // The first column of the only row, which must be there.
    std::int64_t number(const std::string& sql, const SqlParams& params = {});

protected:
    enum class Begin { Write, Snapshot };

private:
    friend class SqlTransaction;
    virtual void begin(Begin kind) = 0;
    virtual void commit() = 0;
    // Must not throw: it runs when a transaction is left by an exception.
    virtual void rollback() noexcept = 0;
};

// A transaction on a session; rolled back when left without commit(). A write
// transaction holds every other writer off until it ends; a snapshot reads the data as
// it was at one moment.
class SqlTransaction {
public:
    enum class Kind { Write, Snapshot };
    SqlTransaction(SqlSession& session, Kind kind);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    void commit();

private:
    SqlSession& session_;
    bool open_ = true;
};

// A database with connections for many threads.
class SqlEngine {
public:
    virtual ~SqlEngine() = default;
    // A connection for one piece of work; it goes back when the session ends.
    virtual std::unique_ptr<SqlSession> session() = 0;
};

} // namespace hh::service
