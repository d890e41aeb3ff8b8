#pragma once
// A query with a static cursor: its rows are read when it opens and its count is
// exact at once. Rows are edited, appended and deleted through the query and every
// post or delete is stored at once. Grid models listen to its signals.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace hh {

class Database;

class Query : public QObject {
    Q_OBJECT
public:
    explicit Query(Database& db, QString sql = {}, QObject* parent = nullptr);
    ~Query() override;

    // Replacing the statement closes the query. Parameters are bound at open/exec.
    void set_sql(const QString& sql, const QVariantList& params = {});
    const QString& sql() const { return sql_; }
    Database& database() const { return db_; }

    void open();            // runs the select and reads every row
    void close();
    bool is_open() const { return open_; }
    void exec_sql();        // runs the statement as one that returns no rows (carrier)

    int record_count() const { return int(rows_.size()); }
    int recno() const { return cur_ + 1; }          // 1-based; 0 when there is no current row
    // True after next() on the last row (which stays current) or when there are no rows.
    bool eof() const { return eof_ || rows_.isEmpty(); }
    void first();
    void next();
    void move_to(int recno);                        // 1-based
    bool locate(const QString& field, const QVariant& value);   // whole-value match

    void append();          // starts a new row; it is stored by post()
    void edit();            // starts changing the current row
    void post();            // stores the new or changed row at once
    void cancel();
    void delete_row();      // removes the current row from the table at once
    bool editing() const { return state_ != State::Browse; }

    // Field access on the current row (or the row being appended or edited).
    QString field_text(const QString& name) const;      // NULL reads as empty text
    qint64 field_int(const QString& name) const;        // NULL or empty reads as 0
    bool field_is_null(const QString& name) const;
    void set_field(const QString& name, const QVariant& value);

    // Row-indexed access for grid models; does not move the cursor.
    QVariant value_at(int row, const QString& name) const;
    QString text_at(int row, const QString& name) const;
    QStringList field_names() const { return fields_; }

    // Orders the open rows on the client: "field" or "field DESC"; numbers by value.
    void sort(const QString& expr);
    const QString& sort_expr() const { return sort_; }

    // While disabled, bound grids are not told about changes; enabling resets them.
    void disable_controls();
    void enable_controls();
    bool controls_disabled() const { return disabled_ > 0; }

signals:
    void rows_reset();                 // opened, closed, sorted, or controls enabled
    void row_changed(int row);         // 0-based
    void row_inserted(int row);
    void row_removed(int row);
    void current_changed(int row);

private:
    enum class State { Browse, Insert, Edit };
    int field_index(const QString& name) const;         // throws StoreError when unknown
    void notify_reset();
    void clear_state();
    bool quiet() const { return disabled_ > 0; }
    void require_writable() const;
    void require_current() const;
    const QVector<QVariant>& current_values() const;    // the buffer while editing
    QVector<QVariant> read_row(qint64 rowid) const;     // as the table stores it now
    const QString& write_sql(State state);              // for the fields touched_ marks

    Database& db_;
    QString sql_;
    QVariantList params_;
    QString table_;                    // the table rows are stored to; empty: read-only
    QStringList fields_;
    QVector<QByteArray> field_names_utf8_;   // as the engine names its columns
    QString read_sql_;                       // reads one stored row back by rowid
    QHash<QVector<bool>, QString> insert_sql_;
    QHash<QVector<bool>, QString> update_sql_;
    QVector<qint64> rowids_;
    QVector<QVector<QVariant>> rows_;
    QVector<QVariant> buffer_;
    QVector<bool> touched_;
    State state_ = State::Browse;
    int cur_ = -1;
    bool eof_ = false;
    bool open_ = false;
    QString sort_;
    int disabled_ = 0;
};

// Keeps a query's grids from hearing about changes for one scope; the grids are reset
// when the scope ends, also when it ends by an exception.
class ControlsSuspended {
public:
    explicit ControlsSuspended(Query& query) : query_(query) { query_.disable_controls(); }
    ~ControlsSuspended() { query_.enable_controls(); }
    ControlsSuspended(const ControlsSuspended&) = delete;
    ControlsSuspended& operator=(const ControlsSuspended&) = delete;

private:
    Query& query_;
};

} // namespace hh
