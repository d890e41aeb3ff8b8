#include "service/pg_engine.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>

namespace hh::service {
namespace {

// Taken by every import, so two processes never apply feeds at once nor hand out the
// same offer numbers.
constexpr std::int64_t kImportLockKey = 0x6868626a0002;

std::vector<PgValue> pg_values(const SqlParams& params)
{
    std::vector<PgValue> values;
    values.reserve(params.size());
    for (const SqlValue& p : params) {
        if (const auto* n = p.number())
            values.emplace_back(*n);
        else if (const auto* text = p.text())
            values.emplace_back(*text);
        else
            values.emplace_back(std::nullopt);
    }
    return values;
}

class PgRows final : public SqlRows {
public:
    explicit PgRows(PgResult result) : result_(std::move(result)) {}
    bool next() override { return ++row_ < result_.rows(); }
    std::int64_t int_at(int column) const override { return result_.int_at(row_, column); }
    std::string text_at(int column) const override { return result_.text_at(row_, column); }
    std::string_view text_view(int column) const override { return result_.text_view(row_, column); }
    bool null_at(int column) const override { return result_.null_at(row_, column); }

private:
    PgResult result_;
    int row_ = -1;
};

// A long read through a cursor of the open transaction, kRowsPerPiece rows a fetch: the
// whole result of a catalogue's million offers would be hundreds of megabytes held at
// once. Each fetch is a statement of its own, well inside the statement time-out.
class PgCursorRows final : public SqlRows {
public:
    static constexpr int kRowsPerPiece = 4096;

    PgCursorRows(PgConnection& db, const std::string& sql, const std::vector<PgValue>& params)
        : db_(db), name_(cursor_name(sql))
    {
        db_.run("DECLARE " + name_ + " NO SCROLL CURSOR FOR " + sql, params);
        fetch();
    }
    bool next() override
    {
        if (row_ + 1 >= piece_.rows() && !done_)
            fetch();
        return ++row_ < piece_.rows();
    }
    std::int64_t int_at(int column) const override { return piece_.int_at(row_, column); }
    std::string text_at(int column) const override { return piece_.text_at(row_, column); }
    std::string_view text_view(int column) const override { return piece_.text_view(row_, column); }
    bool null_at(int column) const override { return piece_.null_at(row_, column); }

private:
    // One name per statement text, of which one read at a time is open: the DECLARE and
    // FETCH statements the connection prepares stay as few as the texts read this way.
    static std::string cursor_name(const std::string& sql)
    {
        char name[32];
        std::snprintf(name, sizeof name, "hhbj_rows_%016zx", std::hash<std::string>{}(sql));
        return name;
    }
    void fetch()
    {
        piece_ = db_.run("FETCH FORWARD " + std::to_string(kRowsPerPiece) + " FROM " + name_);
        row_ = -1;
        // Closed once read to its end, so the same text can be read again before the
        // transaction ends; one left unread closes with the transaction.
        if (piece_.rows() < kRowsPerPiece) {
            done_ = true;
            db_.run("CLOSE " + name_);
        }
    }

    PgConnection& db_;
    std::string name_;
    PgResult piece_;
    int row_ = -1;
    bool done_ = false;
};

const char* pg_type(SqlBatch::Type type)
{
    return type == SqlBatch::Type::Number ? "bigint" : "text";
}

// A batch's rows as statement parameters: each column with a value per row one array,
// each column of one value that value. `item` names the parameter or array element
// column by column ("$3::text" or "u.c2").
struct Unnested {
    std::vector<PgValue> params;
    std::vector<std::string> item;
    std::string from;  // "unnest($1::bigint[], ...) AS u(c1, ...)"
};

// Rows one statement writes at most, so that a large batch does not run into the
// statement time-out.
constexpr size_t kRowsPerStatement = 10000;

template <typename T>
std::string pg_array_of(const std::vector<T>& values, size_t from, size_t to)
{
    if (from == 0 && to == values.size())
        return pg_array(values);
    return pg_array(std::vector<T>(values.begin() + std::ptrdiff_t(from), values.begin() + std::ptrdiff_t(to)));
}

// Rows `from` to `to` of the batch.
Unnested unnested(const SqlBatch& rows, size_t from, size_t to)
{
    Unnested u;
    std::string arrays, names;
    for (size_t c = 0; c < rows.columns().size(); ++c) {
        const auto& column = rows.columns()[c];
        const std::string param = "$" + std::to_string(u.params.size() + 1);
        if (column.every_row) {
            u.params.push_back(pg_values({*column.every_row})[0]);
            u.item.push_back(param + "::" + pg_type(column.type));
            continue;
        }
        u.params.emplace_back(column.type == SqlBatch::Type::Number ? pg_array_of(column.numbers, from, to)
                                                                    : pg_array_of(column.texts, from, to));
        const std::string name = "c" + std::to_string(c + 1);
        arrays += (arrays.empty() ? "" : ", ") + param + "::" + pg_type(column.type) + "[]";
        names += (names.empty() ? "" : ", ") + name;
        u.item.push_back("u." + name);
    }
    u.from = "unnest(" + arrays + ") AS u(" + names + ")";
    return u;
}

class PgSession final : public SqlSession {
public:
    explicit PgSession(PgPool::Lease db) : db_(std::move(db)) {}

    std::unique_ptr<SqlRows> query(const std::string& sql, const SqlParams& params) override
    {
        return std::make_unique<PgRows>(db_->run(pg_placeholders(sql), pg_values(params)));
    }

    // Only inside a transaction, whose end closes a cursor left unread.
    std::unique_ptr<SqlRows> query_in_pieces(const std::string& sql, const SqlParams& params) override
    {
        return std::make_unique<PgCursorRows>(*db_, pg_placeholders(sql), pg_values(params));
    }

    std::int64_t run(const std::string& sql, const SqlParams& params) override
    {
        return db_->run(pg_placeholders(sql), pg_values(params)).affected();
    }

    // The server orders it among other writers.
    std::int64_t write(const std::string& sql, const SqlParams& params) override { return run(sql, params); }

    // COPY, the server's own bulk load: no statement to parse and plan, and no arrays to
    // take apart. Still at most kRowsPerStatement rows a statement.
    void insert(const std::string& table, const SqlBatch& rows) override
    {
        const auto& columns = rows.columns();
        std::string names;
        for (size_t c = 0; c < columns.size(); ++c)
            names += (c > 0 ? ", " : "") + columns[c].name;
        const std::string sql = "COPY " + table + "(" + names + ") FROM STDIN";
        // Values every row takes, written once.
        std::vector<std::string> same(columns.size());
        for (size_t c = 0; c < columns.size(); ++c) {
            if (!columns[c].every_row)
                continue;
            const SqlValue& v = *columns[c].every_row;
            if (const auto* n = v.number())
                same[c] = std::to_string(*n);
            else if (const auto* text = v.text())
                pg_copy_field(same[c], *text);
            else
                same[c] = "\\N";
        }
        std::string data;
        for (size_t from = 0; from < rows.rows(); from += kRowsPerStatement) {
            data.clear();
            const size_t to = std::min(rows.rows(), from + kRowsPerStatement);
            for (size_t r = from; r < to; ++r) {
                for (size_t c = 0; c < columns.size(); ++c) {
                    if (c > 0)
                        data += '\t';
                    const auto& column = columns[c];
                    if (column.every_row)
                        data += same[c];
                    else if (column.type == SqlBatch::Type::Number)
                        data += std::to_string(column.numbers[r]);
                    else
                        pg_copy_field(data, column.texts[r]);
                }
                data += '\n';
            }
            db_->copy_in(sql, data);
        }
    }

    void update(const std::string& table, const SqlBatch& rows) override
    {
        for (size_t from = 0; from < rows.rows(); from += kRowsPerStatement) {
            const Unnested u = unnested(rows, from, std::min(rows.rows(), from + kRowsPerStatement));
            std::string set;
            for (size_t c = 1; c < rows.columns().size(); ++c)
                set += (c > 1 ? ", " : "") + rows.columns()[c].name + " = " + u.item[c];
            db_->run("UPDATE " + table + " AS t SET " + set + " FROM " + u.from + " WHERE t." + rows.columns()[0].name +
                         " = " + u.item[0],
                     u.params);
        }
    }

    std::string skipping_taken_keys(const std::string& insert) const override
    {
        return insert + " ON CONFLICT DO NOTHING";
    }

    const char* for_update() const override { return " FOR UPDATE"; }

    void serialize_imports() override { db_->run("SELECT pg_advisory_xact_lock($1::bigint)", {kImportLockKey}); }

    // Dropping an index locks its table against every reader until the transaction ends.
    bool builds_indexes_unseen() const override { return false; }

private:
    void begin(Begin kind) override
    {
        db_->exec_script(kind == Begin::Write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }

    void commit() override { db_->exec_script("COMMIT"); }

    void rollback() noexcept override
    {
        try {
            db_->exec_script("ROLLBACK");
        } catch (const DbError&) {
            // A lost connection ends its transaction by itself; the pool drops it.
        }
    }

    PgPool::Lease db_;
};

} // namespace

std::string pg_placeholders(const std::string& sql)
{
    std::string out;
    out.reserve(sql.size());
    for (char c : sql)
        out += c == '?' ? '$' : c;
    return out;
}

std::unique_ptr<SqlSession> PgEngine::session()
{
    return std::make_unique<PgSession>(pool_.acquire());
}

} // namespace hh::service
