#pragma once
// A grid model over a query with a static cursor: one row per open row. It follows the
// query's change signals, so a grid bound to it shows the query's rows as they are
// opened, sorted, appended, edited and deleted.
#include "grid_model.h"

namespace hh {

class Query;

class QueryTableModel : public GridModel {
    Q_OBJECT
public:
    QueryTableModel(Query& query, QVector<GridColumn> columns, ThumbnailFields thumbnail_fields,
                    QObject* parent = nullptr);

    Query& query() const { return query_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QString field_text(int row, const QString& field) const override;

private:
    void on_rows_reset();
    void on_row_inserted(int row);
    void on_row_removed(int row);
    void on_row_changed(int row);

    Query& query_;
    int known_rows_ = 0;          // the rows the views know of
};

} // namespace hh
