#include "service/sqlite_engine.h"

namespace hh::service {
namespace {

void bind_all(Statement& s, const SqlParams& params)
{
    int index = 1;
    for (const SqlValue& p : params) {
        if (const auto* n = p.number())
            s.bind(index, *n);
        else if (const auto* text = p.text())
            s.bind(index, *text);
        ++index;  // an unbound parameter is NULL
    }
}

class SqliteRows final : public SqlRows {
public:
    SqliteRows(Connection& db, const std::string& sql, const SqlParams& params) : query_(db, sql)
    {
        bind_all(*query_, params);
    }
    bool next() override { return query_->step(); }
    std::int64_t int_at(int column) const override { return query_->int_at(column); }
    std::string text_at(int column) const override { return query_->text_at(column); }
    std::string_view text_view(int column) const override { return query_->text_view(column); }
    bool null_at(int column) const override { return query_->null_at(column); }

private:
    mutable Query query_;
};

std::string column_list(const SqlBatch& rows, size_t from)
{
    std::string list;
    for (size_t c = from; c < rows.columns().size(); ++c)
        list += (c > from ? ", " : "") + rows.columns()[c].name;
    return list;
}

class SqliteSession final : public SqlSession {
public:
    SqliteSession(ConnectionPool::Lease db, std::mutex& write_mutex) : db_(std::move(db)), write_(write_mutex, std::defer_lock)
    {
    }

    std::unique_ptr<SqlRows> query(const std::string& sql, const SqlParams& params) override
    {
        return std::make_unique<SqliteRows>(*db_, sql, params);
    }

    std::int64_t run(const std::string& sql, const SqlParams& params) override
    {
        Query s(*db_, sql);
        bind_all(*s, params);
        s->run();
        return db_->changes();
    }

    std::int64_t write(const std::string& sql, const SqlParams& params) override
    {
        std::lock_guard queued(write_);
        return run(sql, params);
    }

    // One kept statement run once a row: inside a transaction that is as fast as
    // SQLite writes.
    void insert(const std::string& table, const SqlBatch& rows) override
    {
        std::string values;
        for (size_t c = 0; c < rows.columns().size(); ++c)
            values += (c > 0 ? ", ?" : "?") + std::to_string(c + 1);
        run_each(rows, "INSERT INTO " + table + "(" + column_list(rows, 0) + ") VALUES(" + values + ")");
    }

    void update(const std::string& table, const SqlBatch& rows) override
    {
        std::string set;
        for (size_t c = 1; c < rows.columns().size(); ++c)
            set += (c > 1 ? ", " : "") + rows.columns()[c].name + " = ?" + std::to_string(c + 1);
        run_each(rows, "UPDATE " + table + " SET " + set + " WHERE " + rows.columns()[0].name + " = ?1");
    }

    std::string skipping_taken_keys(const std::string& insert) const override
    {
        return "INSERT OR IGNORE" + insert.substr(std::string_view("INSERT").size());
    }

    // The log writes each page twice, to the log and again at the checkpoint, and syncs
    // both; a rollback journal writes a page that is new to the file once. Leaving the
    // log is refused at once, changing nothing, while another connection has the file
    // open.
    bool write_alone() override
    {
        try {
            Query mode(*db_, "PRAGMA journal_mode=DELETE");
            return mode->step() && mode->text_at(0) == "delete";
        } catch (const DbUnavailable&) {
            return false;
        }
    }

    void share_again() noexcept override
    {
        try {
            db_->exec("PRAGMA journal_mode=WAL");
        } catch (const DbError&) {
            // Someone opened the file meanwhile and holds it: every connection asks for
            // the log as it opens, so the first to find it gone restores it.
        }
    }

    // A write transaction already keeps every other writer out.
    const char* for_update() const override { return ""; }
    void serialize_imports() override {}
    bool builds_indexes_unseen() const override { return true; }

private:
    // The batch's values are bound where they lie; they outlive each row's run. A value
    // every row takes is bound once.
    void run_each(const SqlBatch& rows, const std::string& sql)
    {
        Query s(*db_, sql);
        const auto& columns = rows.columns();
        for (size_t c = 0; c < columns.size(); ++c) {
            if (!columns[c].every_row)
                continue;
            if (const auto* n = columns[c].every_row->number())
                s->bind(int(c + 1), *n);
            else if (const auto* text = columns[c].every_row->text())
                s->bind_kept(int(c + 1), *text);
        }
        for (size_t r = 0; r < rows.rows(); ++r) {
            for (size_t c = 0; c < columns.size(); ++c) {
                const auto& column = columns[c];
                if (column.every_row)
                    continue;
                if (column.type == SqlBatch::Type::Number)
                    s->bind(int(c + 1), column.numbers[r]);
                else
                    s->bind_kept(int(c + 1), column.texts[r]);
            }
            s->run();
            s->rewind();
        }
    }

    void begin(Begin kind) override
    {
        if (kind == Begin::Snapshot) {
            db_->exec("BEGIN");
            return;
        }
        // This process's writers wait here rather than in the engine's busy loop.
        write_.lock();
        try {
            db_->exec("BEGIN IMMEDIATE");
        } catch (...) {
            write_.unlock();
            throw;
        }
    }

    void commit() override
    {
        db_->exec("COMMIT");
        if (write_.owns_lock())
            write_.unlock();
    }

    void rollback() noexcept override
    {
        try {
            db_->exec("ROLLBACK");
        } catch (const DbError&) {
            // A failed statement may already have ended the transaction.
        }
        if (write_.owns_lock())
            write_.unlock();
    }

    ConnectionPool::Lease db_;
    std::unique_lock<std::mutex> write_;
};

} // namespace

std::unique_ptr<SqlSession> SqliteEngine::session()
{
    return std::make_unique<SqliteSession>(pool_.acquire(), write_mutex_);
}

} // namespace hh::service
