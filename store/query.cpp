/*
 * Keeps a query's rows in memory so it can move a cursor, edit and sort them, and store changed
 * rows back to one table. open() runs the select once and reads every row into rows_; when the
 * text is a bare "select * from T", each row also gets its rowid in rowids_, and the table becomes
 * writable. rows_ and rowids_ are parallel, index for index, and every open, post, delete and sort
 * keeps them so. Edits go through buffer_ and touched_: append() or edit() starts them,
 * set_field() fills them, and post() writes only the touched fields inside a RowTransaction, then
 * reads the stored row back into the cache. Signals stay silent while disabled_ is above zero.
 */
#include "store/query.h"

#include "store/database.h"
#include "store/rows.h"
#include "store/statement.h"
#include "store/statement_cache.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace hh {

using detail::Statement;

namespace {

// Doubles each embedded double quote and wraps the result in quotes, so a"b becomes "a""b" and can
// be used as an identifier in generated SQL.
QString quoted(const QString& name)
{
    QString q = name;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

bool is_number(const QVariant& v)
{
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double ||
           v.typeId() == QMetaType::Int;
}

QString to_text(const QVariant& v)
{
    return value_text(v);
}

// Order of values as the engine orders them: NULL, numbers, texts, blobs.
int kind(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    if (is_number(v))
        return 1;
    if (v.typeId() == QMetaType::QByteArray)
        return 3;
    return 2;
}

// Values of different kinds order by kind alone. Two numbers compare as doubles only when either
// one is a Double, so 3 against 2.5 gives 1. Texts compare by QString::compare, which is
// case-sensitive. Blobs compare byte by byte.
int compare_values(const QVariant& a, const QVariant& b)
{
    const int ka = kind(a);
    const int kb = kind(b);
    if (ka != kb)
        return ka < kb ? -1 : 1;
    switch (ka) {
    case 1:
        // Two integers are compared as qint64, so values too large for a double to hold exactly
        // still order correctly.
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double) {
            const qint64 x = a.toLongLong();
            const qint64 y = b.toLongLong();
            return x < y ? -1 : (y < x ? 1 : 0);
        } else {
            const double x = a.toDouble();
            const double y = b.toDouble();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
    case 2:
        return a.toString().compare(b.toString());
    case 3:
        return a.toByteArray().compare(b.toByteArray());
    default:
        return 0;
    }
}

// A row's change and its read-back share one transaction of their own: the row is
// committed before post() returns, as it would be without one, and reading it back
// needs no second transaction (each costs the engine's lock round trips). Inside a
// transaction someone else opened, both simply join that one.
class RowTransaction {
public:
    // own_ is true only when the connection is in autocommit mode, that is, when no transaction is
    // already open. BEGIN IMMEDIATE takes the write lock at once.
    explicit RowTransaction(Database& db) : db_(db), own_(sqlite3_get_autocommit(db.handle()) != 0)
    {
        if (own_)
            db_.exec("BEGIN IMMEDIATE");
    }
    ~RowTransaction()
    {
        // Reached without commit() only when a step failed: nothing of the row stays.
        if (own_ && sqlite3_get_autocommit(db_.handle()) == 0)
            sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    RowTransaction(const RowTransaction&) = delete;
    RowTransaction& operator=(const RowTransaction&) = delete;

    void commit()
    {
        if (own_)
            db_.exec("COMMIT");
        // Clearing own_ keeps the destructor from rolling back, and a second commit() does
        // nothing.
        own_ = false;
    }

private:
    Database& db_;
    bool own_;
};

} // namespace

Query::Query(Database& db, QString sql, QObject* parent)
    : QObject(parent), db_(db), sql_(std::move(sql))
{
}

Query::~Query() = default;

void Query::set_sql(const QString& sql, const QVariantList& params)
{
    close();
    sql_ = sql;
    params_ = params;
}

void Query::open()
{
    // A failed open leaves the query closed.
    const bool was_open = open_;
    // The state is cleared before the statement is prepared, so a throw leaves nothing behind.
    // was_open tells the catch block whether grids that were showing rows need a reset.
    clear_state();
    // "select * from T ..." is read with the rowid so rows can be stored back to T.
    static const QRegularExpression plain(
        R"(^\s*select\s+\*\s+from\s+([A-Za-z_][A-Za-z0-9_]*)(\s.*)?$)",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Only a bare identifier matches. A quoted name, a column list or a join leaves table empty
    // and the query read-only. For example, "select * from items where x=1" is run as "select
    // rowid, * from items where x=1" with table "items".
    const auto m = plain.match(sql_);
    QString table;
    QString text = sql_;
    if (m.hasMatch()) {
        table = m.captured(1);
        text = "select rowid, * from " + table + m.captured(2);
    }
    // When the rowid is read, it sits in column 0, so fields and row values start at column 1.
    const int first_field = table.isEmpty() ? 0 : 1;
    QStringList fields;
    QVector<qint64> rowids;
    QVector<QVector<QVariant>> rows;
    try {
        Statement st(db_.handle(), text);
        if (st.parameter_count() != params_.size())
            throw StoreError(QString("the statement takes %1 parameters, %2 given")
                                 .arg(st.parameter_count())
                                 .arg(params_.size())
                                 .toStdString());
        for (int i = 0; i < params_.size(); ++i)
            st.bind(i + 1, params_[i]);
        for (int i = first_field; i < st.column_count(); ++i)
            fields << st.column_name(i);
        while (st.step()) {
            QVector<QVariant> row;
            row.reserve(fields.size());
            for (int i = first_field; i < st.column_count(); ++i)
                row << st.column(i);
            rows << row;
            // A read-only query stores rowid 0, which keeps rowids_ the same length as rows_.
            rowids << (table.isEmpty() ? 0 : st.column(0).toLongLong());
        }
    } catch (...) {
        if (was_open)
            notify_reset();
        throw;
    }
    // Members are assigned only after every row has been read, so a failed read never leaves half
    // the rows.
    table_ = table;
    fields_ = fields;
    field_names_utf8_.clear();
    for (const QString& f : fields_)
        field_names_utf8_ << f.toUtf8();
    if (!table_.isEmpty())
        read_sql_ = "select rowid, * from " + quoted(table_) + " where rowid=?";
    rows_ = std::move(rows);
    rowids_ = std::move(rowids);
    cur_ = rows_.isEmpty() ? -1 : 0;
    eof_ = false;
    open_ = true;
    notify_reset();
    if (!quiet())
        emit current_changed(cur_);
}

void Query::close()
{
    const bool was_open = open_;
    clear_state();
    if (was_open)
        notify_reset();
}

void Query::clear_state()
{
    open_ = false;
    table_.clear();
    fields_.clear();
    field_names_utf8_.clear();
    read_sql_.clear();
    insert_sql_.clear();
    update_sql_.clear();
    rows_.clear();
    rowids_.clear();
    buffer_.clear();
    touched_.clear();
    state_ = State::Browse;
    cur_ = -1;
    eof_ = false;
    sort_.clear();
}

void Query::exec_sql()
{
    // Closing first drops the cached rows, and resets the grids if the query was open, before the
    // statement runs.
    close();
    db_.exec(sql_, params_);
}

void Query::first()
{
    cur_ = rows_.isEmpty() ? -1 : 0;
    eof_ = false;
    if (!quiet())
        emit current_changed(cur_);
}

// At the last row, next() sets eof_ and leaves cur_ unchanged, so no current_changed is emitted.
void Query::next()
{
    if (rows_.isEmpty())
        return;
    if (cur_ + 1 < rows_.size()) {
        ++cur_;
        if (!quiet())
            emit current_changed(cur_);
    } else {
        eof_ = true;
    }
}

// recno is 1-based: recno 3 makes cur_ 2.
void Query::move_to(int recno)
{
    if (recno < 1 || recno > rows_.size())
        throw StoreError(QString("row %1 is out of range (%2 rows)")
                             .arg(recno)
                             .arg(rows_.size())
                             .toStdString());
    cur_ = recno - 1;
    eof_ = false;
    if (!quiet())
        emit current_changed(cur_);
}

// Compares the text forms that value_text gives, not the types. The first matching row from the
// top wins, and on no match the cursor does not move.
bool Query::locate(const QString& field, const QVariant& value)
{
    const int f = field_index(field);
    const QString wanted = to_text(value);
    for (int r = 0; r < rows_.size(); ++r) {
        if (to_text(rows_[r][f]) == wanted) {
            cur_ = r;
            eof_ = false;
            if (!quiet())
                emit current_changed(cur_);
            return true;
        }
    }
    return false;
}

void Query::require_writable() const
{
    if (!open_)
        throw StoreError("the query is not open");
    if (table_.isEmpty())
        throw StoreError("read-only query");
}

void Query::require_current() const
{
    if (cur_ < 0 || cur_ >= rows_.size())
        throw StoreError("there is no current row");
}

void Query::append()
{
    require_writable();
    if (state_ != State::Browse)
        throw StoreError("a row is already being edited");
    // Every field starts as a null QVariant and untouched. Untouched fields are left out of the
    // insert, so the table's defaults fill them.
    buffer_ = QVector<QVariant>(fields_.size());
    touched_ = QVector<bool>(fields_.size(), false);
    state_ = State::Insert;
}

void Query::edit()
{
    require_writable();
    // A second edit() keeps the buffer and the touch marks it already has.
    if (state_ == State::Edit)
        return;
    if (state_ == State::Insert)
        throw StoreError("a row is already being edited");
    require_current();
    buffer_ = rows_[cur_];
    touched_ = QVector<bool>(fields_.size(), false);
    state_ = State::Edit;
}

QVector<QVariant> Query::read_row(qint64 rowid) const
{
    auto st = *db_.statements().single(read_sql_);
    st->bind(1, rowid);
    if (!st->step())
        throw StoreError("the row was removed from " + table_.toStdString());
    QVector<QVariant> row;
    row.reserve(fields_.size());
    // Columns by name: the table may have gained columns since the query opened.
    const int columns = st->column_count();
    for (int f = 0; f < fields_.size(); ++f) {
        const QByteArray& name = field_names_utf8_[f];
        int found = -1;
        // The column at the same position, shifted by one for the rowid, is tried first. Only on a
        // mismatch are all the columns searched by name, and a field whose column is gone reads as
        // null.
        if (f + 1 < columns && name == st->column_name_utf8(f + 1)) {
            found = f + 1;
        } else {
            for (int i = 1; i < columns; ++i) {
                if (name == st->column_name_utf8(i)) {
                    found = i;
                    break;
                }
            }
        }
        row << (found < 0 ? QVariant() : st->column(found));
    }
    return row;
}

// The cache is keyed by the touch marks. For fields a, b, c with marks {true, false, true}, this
// gives insert into "T" ("a", "c") values (?, ?), or update "T" set "a"=?, "c"=? where rowid=?.
const QString& Query::write_sql(State state)
{
    // A page of rows sets the same fields row after row: the text is made once per set.
    auto& made = state == State::Insert ? insert_sql_ : update_sql_;
    const auto found = made.constFind(touched_);
    if (found != made.constEnd())
        return *found;
    QStringList names;
    for (int i = 0; i < fields_.size(); ++i)
        if (touched_[i])
            names << quoted(fields_[i]);
    QString sql;
    if (state == State::Insert) {
        sql = "insert into " + quoted(table_);
        if (names.isEmpty()) {
            sql += " default values";
        } else {
            QStringList marks;
            for (int i = 0; i < names.size(); ++i)
                marks << "?";
            sql += " (" + names.join(", ") + ") values (" + marks.join(", ") + ")";
        }
    } else {
        QStringList sets;
        for (const QString& n : names)
            sets << n + "=?";
        sql = "update " + quoted(table_) + " set " + sets.join(", ") + " where rowid=?";
    }
    return *made.insert(touched_, sql);
}

void Query::post()
{
    if (state_ == State::Browse)
        throw StoreError("there is no new or changed row to store");
    QVariantList values;
    // Values are gathered in field order, which matches the order of the placeholders that
    // write_sql builds.
    for (int i = 0; i < fields_.size(); ++i) {
        if (touched_[i])
            values << buffer_[i];
    }
    if (state_ == State::Insert) {
        RowTransaction transaction(db_);
        db_.exec(write_sql(State::Insert), values);
        // The rowid is read right after the insert on the same connection and inside the same
        // transaction.
        const qint64 rowid = sqlite3_last_insert_rowid(db_.handle());
        // Reading the row back picks up the defaults and the values as the table stored them.
        auto row = read_row(rowid);
        transaction.commit();
        // The new row goes at the end even when the rows are sorted, and the cursor moves to it.
        rows_ << row;
        rowids_ << rowid;
        cur_ = int(rows_.size()) - 1;
        eof_ = false;
        state_ = State::Browse;
        buffer_.clear();
        touched_.clear();
        if (!quiet()) {
            emit row_inserted(cur_);
            emit current_changed(cur_);
        }
        return;
    }
    // An edit that touched nothing writes nothing, emits nothing, and only returns to Browse.
    const bool changed = !values.isEmpty();
    if (changed) {
        // The rowid goes last, to fill the placeholder in the where clause.
        values << rowids_[cur_];
        RowTransaction transaction(db_);
        db_.exec(write_sql(State::Edit), values);
        // The throw leaves state_ and buffer_ as they were, and the transaction rolls back, so the
        // caller can cancel or try again.
        if (sqlite3_changes(db_.handle()) == 0)
            throw StoreError("the row to update is no longer in " + table_.toStdString());
        auto row = read_row(rowids_[cur_]);
        transaction.commit();
        rows_[cur_] = std::move(row);
    }
    state_ = State::Browse;
    buffer_.clear();
    touched_.clear();
    if (changed && !quiet())
        emit row_changed(cur_);
}

void Query::cancel()
{
    state_ = State::Browse;
    buffer_.clear();
    touched_.clear();
}

void Query::delete_row()
{
    require_writable();
    // While appending, deleting only discards the unsaved row; nothing in the table changes.
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    require_current();
    cancel();
    // The delete runs without a RowTransaction, so outside a caller's transaction it commits on
    // its own.
    db_.exec("delete from " + quoted(table_) + " where rowid=?", {rowids_[cur_]});
    const int removed = cur_;
    rows_.removeAt(removed);
    rowids_.removeAt(removed);
    // The cursor stays at the same index, which now holds the next row; on the last row it moves
    // back one. With five rows, deleting index 4 leaves cur_ at 3.
    cur_ = rows_.isEmpty() ? -1 : std::min(removed, int(rows_.size()) - 1);
    eof_ = false;
    if (!quiet()) {
        emit row_removed(removed);
        emit current_changed(cur_);
    }
}

// Matching ignores case, and with duplicate names the first one wins.
int Query::field_index(const QString& name) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    throw StoreError("no such field: " + name.toStdString());
}

const QVector<QVariant>& Query::current_values() const
{
    // While editing, reads see the unsaved buffer and not the stored row.
    if (state_ != State::Browse)
        return buffer_;
    require_current();
    return rows_[cur_];
}

QString Query::field_text(const QString& name) const
{
    const int f = field_index(name);
    return to_text(current_values()[f]);
}

// Doubles round to the nearest integer, with halves going away from zero, so 2.5 gives 3. Text
// "42" gives 42 and "7.0" gives 7, while "7.5" or "abc" throws.
qint64 Query::field_int(const QString& name) const
{
    const int f = field_index(name);
    const QVariant& v = current_values()[f];
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return std::llround(v.toDouble());
    if (is_number(v))
        return v.toLongLong();
    const QString text = v.toString().trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (ok)
        return n;
    const double d = text.toDouble(&ok);
    if (ok && std::isfinite(d) && d == std::floor(d))
        return qint64(d);
    throw StoreError("'" + v.toString().toStdString() + "' is not a valid integer value");
}

bool Query::field_is_null(const QString& name) const
{
    const QVariant& v = current_values()[field_index(name)];
    return !v.isValid() || v.isNull();
}

void Query::set_field(const QString& name, const QVariant& value)
{
    // The name is checked first, so an unknown field throws even when the query is not in edit or
    // append mode.
    const int f = field_index(name);
    if (state_ == State::Browse)
        throw StoreError("the query is not in edit or append mode");
    buffer_[f] = value;
    touched_[f] = true;
}

QVariant Query::value_at(int row, const QString& name) const
{
    const int f = field_index(name);
    if (row < 0 || row >= rows_.size())
        throw StoreError(QString("row %1 is out of range (%2 rows)")
                             .arg(row)
                             .arg(rows_.size())
                             .toStdString());
    return rows_[row][f];
}

QString Query::text_at(int row, const QString& name) const
{
    return to_text(value_at(row, name));
}

void Query::sort(const QString& expr)
{
    // "name desc" sorts descending and "name ASC" ascending. Three or more words, or a second word
    // that is neither, throws.
    QStringList parts = expr.simplified().split(' ', Qt::SkipEmptyParts);
    bool descending = false;
    if (parts.size() == 2 && parts[1].compare("DESC", Qt::CaseInsensitive) == 0)
        descending = true;
    else if (parts.size() == 2 && parts[1].compare("ASC", Qt::CaseInsensitive) == 0)
        ;
    else if (parts.size() != 1)
        throw StoreError("cannot sort by \"" + expr.toStdString() + "\"");
    const int f = field_index(parts[0]);
    if (state_ != State::Browse)
        throw StoreError("cannot sort while a row is being edited");

    QVector<int> order(rows_.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps rows with equal values in their previous order, so one sort can break ties
    // left by an earlier one.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = compare_values(rows_[a][f], rows_[b][f]);
        return descending ? c > 0 : c < 0;
    });
    QVector<QVector<QVariant>> rows;
    QVector<qint64> rowids;
    rows.reserve(rows_.size());
    rowids.reserve(rows_.size());
    int cur = -1;
    for (int i = 0; i < order.size(); ++i) {
        rows << rows_[order[i]];
        rowids << rowids_[order[i]];
        // The cursor follows its row to the row's new index.
        if (order[i] == cur_)
            cur = i;
    }
    rows_ = std::move(rows);
    rowids_ = std::move(rowids);
    cur_ = cur;
    sort_ = expr;
    notify_reset();
    if (!quiet())
        emit current_changed(cur_);
}

// Calls nest: each disable needs one enable.
void Query::disable_controls()
{
    ++disabled_;
}

void Query::enable_controls()
{
    if (disabled_ == 0)
        return;
    // Only the last enable emits, and it emits rows_reset directly because quiet() is already
    // false. current_changed from the silent period is not replayed.
    if (--disabled_ == 0)
        emit rows_reset();
}

void Query::notify_reset()
{
    if (!quiet())
        emit rows_reset();
}

} // namespace hh
