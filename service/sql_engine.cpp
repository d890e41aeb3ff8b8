/*
 * Gives the engine-independent parts of the database layer: batches are built column by column,
 * each per-row column checked against the row count; number() reads one value from a query; and a
 * transaction begins on construction and rolls back when destroyed unless commit() returned.
 */
#include "service/sql_engine.h"

#include "service/sqlite_db.h"  // DbError

namespace hh::service {
namespace {

// Every column with a value per row holds as many rows as the first such column.
void check_rows(size_t& rows, size_t count, const std::vector<SqlBatch::Column>& columns)
{
    // The first per-row column sets the count, and a later one of another length throws: numbers
    // of 3 rows, then texts of 2, fails. Columns from same() neither check nor set the count.
    for (const auto& c : columns)
        if (!c.every_row && count != rows)
            throw DbError("a batch's columns differ in length");
    rows = count;
}

} // namespace

SqlBatch& SqlBatch::numbers(std::string name, std::vector<std::int64_t> values)
{
    check_rows(rows_, values.size(), columns_);
    columns_.push_back({std::move(name), Type::Number, std::move(values), {}, std::nullopt});
    return *this;
}

SqlBatch& SqlBatch::texts(std::string name, std::vector<std::string> values)
{
    check_rows(rows_, values.size(), columns_);
    columns_.push_back({std::move(name), Type::Text, {}, std::move(values), std::nullopt});
    return *this;
}

SqlBatch& SqlBatch::same(std::string name, Type type, SqlValue value)
{
    columns_.push_back({std::move(name), type, {}, {}, std::move(value)});
    return *this;
}

SqlValue SqlBatch::at(size_t column, size_t row) const
{
    const Column& c = columns_[column];
    if (c.every_row)
        return *c.every_row;
    if (c.type == Type::Number)
        return c.numbers[row];
    return c.texts[row];
}

std::int64_t SqlSession::number(const std::string& sql, const SqlParams& params)
{
    const auto rows = query(sql, params);
    if (!rows->next())
        throw DbError("\"" + sql + "\" gave no row");
    return rows->int_at(0);
}

SqlTransaction::SqlTransaction(SqlSession& session, Kind kind) : session_(session)
{
    session_.begin(kind == Kind::Write ? SqlSession::Begin::Write : SqlSession::Begin::Snapshot);
}

SqlTransaction::~SqlTransaction()
{
    if (open_)
        session_.rollback();
}

void SqlTransaction::commit()
{
    // open_ is cleared only after commit() returns, so a commit that throws still leaves the
    // destructor to roll back.
    session_.commit();
    open_ = false;
}

} // namespace hh::service
