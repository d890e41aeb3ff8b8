#pragma once
// A table model over a query with a static cursor: one row per open row, one column per
// designed grid column. It follows the query's change signals, so a grid bound to it shows
// the query's rows as they are opened, sorted, appended, edited and deleted.
#include <QAbstractTableModel>
#include <QColor>
#include <QVector>

namespace hh {

class Query;

struct GridColumn {
    QString field;
    QString title;
    QString hint;                 // title hint; empty: none
    int width = 0;                // designed width in pixels
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool title_button = false;    // a title button with a sort marker
};

class QueryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    QueryTableModel(Query& rows, QVector<GridColumn> columns, QObject* parent = nullptr);

    Query& query() const { return rows_; }
    const QVector<GridColumn>& columns() const { return columns_; }
    QString field(int column) const;
    int column_of(const QString& field) const;      // -1 when absent

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Column text colours (black at first).
    void set_column_colour(int column, const QColor& colour);
    QColor column_colour(int column) const;

protected:
    // A field of an open row as text; empty for a row or field the query does not have,
    // so painting never fails on a row that is going away.
    QString text(int row, const QString& field) const;
    // Tells the views that every cell of one column may look different now.
    void column_changed(int column);

private:
    void on_reset();
    void on_inserted(int row);
    void on_removed(int row);
    void on_changed(int row);

    Query& rows_;
    QVector<GridColumn> columns_;
    QVector<QColor> colours_;
    int count_ = 0;               // the rows the views know of
};

} // namespace hh
