/*
 * Presents a Query's records as grid rows. known_rows_ is the row count the views were last told,
 * and each query signal moves it by one inside the matching begin and end calls; a row number it
 * cannot place falls back to a full reset. Field text is read from the query directly.
 */
#include "query_table_model.h"

#include "platform/guarded.h"
#include "store/query.h"

namespace hh {

QueryTableModel::QueryTableModel(Query& query, QVector<GridColumn> columns, ThumbnailFields thumbnail_fields,
                                 QObject* parent)
    : GridModel(std::move(columns), thumbnail_fields, parent), query_(query), known_rows_(query.record_count())
{
    connect(&query_, &Query::rows_reset, this, guarded_slot([this] { on_rows_reset(); }));
    connect(&query_, &Query::row_inserted, this, guarded_slot([this](int row) { on_row_inserted(row); }));
    connect(&query_, &Query::row_removed, this, guarded_slot([this](int row) { on_row_removed(row); }));
    connect(&query_, &Query::row_changed, this, guarded_slot([this](int row) { on_row_changed(row); }));
}

int QueryTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : known_rows_;
}

QString QueryTableModel::field_text(int row, const QString& field) const
{
    // Checked against the query's current count rather than known_rows_, so a row already gone
    // from the query reads as empty; field names match without regard to case.
    if (row < 0 || row >= query_.record_count() || !query_.field_names().contains(field, Qt::CaseInsensitive))
        return {};
    return query_.text_at(row, field);
}

void QueryTableModel::on_rows_reset()
{
    beginResetModel();
    known_rows_ = query_.record_count();
    endResetModel();
}

void QueryTableModel::on_row_inserted(int row)
{
    // The query tells after the fact; the views hear it as one change.
    if (row < 0 || row > known_rows_) {
        on_rows_reset();
        return;
    }
    // For example, with known_rows_ 5, inserting at 2 gives rows 3 to 5 a dataChanged, while
    // inserting at 5 appends and signals nothing more.
    beginInsertRows({}, row, row);
    ++known_rows_;
    endInsertRows();
    // Record numbers after the new row moved on, and with them the row colours.
    if (row + 1 < known_rows_)
        emit dataChanged(index(row + 1, 0), index(known_rows_ - 1, columnCount() - 1));
}

void QueryTableModel::on_row_removed(int row)
{
    if (row < 0 || row >= known_rows_) {
        on_rows_reset();
        return;
    }
    beginRemoveRows({}, row, row);
    --known_rows_;
    endRemoveRows();
    // For example, removing row 4 of 5 leaves 4 rows and no later row to refresh.
    if (row < known_rows_)
        emit dataChanged(index(row, 0), index(known_rows_ - 1, columnCount() - 1));
}

void QueryTableModel::on_row_changed(int row)
{
    if (row >= 0 && row < known_rows_)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

} // namespace hh
