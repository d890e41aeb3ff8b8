#include "query_table_model.h"

#include "grid_roles.h"

#include "platform/guarded.h"
#include "store/query.h"

#include <QFileInfo>

namespace hh {

QueryTableModel::QueryTableModel(Query& query, QVector<GridColumn> columns, ThumbnailFields thumbnail_fields,
                                 QObject* parent)
    : QAbstractTableModel(parent), query_(query), thumbnail_fields_(thumbnail_fields), columns_(std::move(columns)),
      colours_(columns_.size(), QColor(Qt::black)), known_rows_(query.record_count())
{
    connect(&query_, &Query::rows_reset, this, guarded_slot([this] { on_rows_reset(); }));
    connect(&query_, &Query::row_inserted, this, guarded_slot([this](int row) { on_row_inserted(row); }));
    connect(&query_, &Query::row_removed, this, guarded_slot([this](int row) { on_row_removed(row); }));
    connect(&query_, &Query::row_changed, this, guarded_slot([this](int row) { on_row_changed(row); }));
}

QString QueryTableModel::field(int column) const
{
    return column >= 0 && column < columns_.size() ? columns_[column].field : QString();
}

int QueryTableModel::column_of(const QString& field) const
{
    for (int c = 0; c < columns_.size(); ++c)
        if (columns_[c].field == field)
            return c;
    return -1;
}

int QueryTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : known_rows_;
}

int QueryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return {};
    const GridColumn& column = columns_[section];
    switch (role) {
    case Qt::DisplayRole:
        return column.title;
    case Qt::ToolTipRole:
        return column.hint.isEmpty() ? QVariant() : QVariant(column.hint);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case FieldRole:
        return column.field;
    case TitleButtonRole:
        return column.title_button;
    case ColumnWidthRole:
        return column.width;
    default:
        return {};
    }
}

Qt::ItemFlags QueryTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells are changed only by the actions, never typed into.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void QueryTableModel::set_column_colour(int column, const QColor& colour)
{
    if (column < 0 || column >= colours_.size() || colours_[column] == colour)
        return;
    colours_[column] = colour;
    column_changed(column);
}

QColor QueryTableModel::column_colour(int column) const
{
    return column >= 0 && column < colours_.size() ? colours_[column] : QColor(Qt::black);
}

QVariant QueryTableModel::column_font(const QString&) const
{
    return {};
}

QString QueryTableModel::cell_mark(int, const QString&) const
{
    return {};
}

QString QueryTableModel::cell_tip(int, const QString&) const
{
    return {};
}

QString QueryTableModel::field_text(int row, const QString& field) const
{
    if (row < 0 || row >= query_.record_count() || !query_.field_names().contains(field, Qt::CaseInsensitive))
        return {};
    return query_.text_at(row, field);
}

void QueryTableModel::column_changed(int column)
{
    if (known_rows_ > 0)
        emit dataChanged(index(0, column), index(known_rows_ - 1, column));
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
    if (row < known_rows_)
        emit dataChanged(index(row, 0), index(known_rows_ - 1, columnCount() - 1));
}

void QueryTableModel::on_row_changed(int row)
{
    if (row >= 0 && row < known_rows_)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void QueryTableModel::set_cache(const ThumbCache& cache)
{
    thumb_cache_ = cache;
    column_changed(0);
}

QVariant QueryTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    const int column = index.column();
    const QString cell_field = field(column);
    switch (role) {
    case Qt::DisplayRole:
        return display_text(row, cell_field);
    case Qt::BackgroundRole:
        return row_colour(row);
    case Qt::ForegroundRole:
        return column_colour(column);
    case Qt::TextAlignmentRole:
        return int(columns_[column].align);
    case Qt::FontRole:
        return column_font(cell_field);
    case FieldRole:
        return cell_field;
    case CellMarkRole: {
        const QString mark = cell_mark(row, cell_field);
        return mark.isEmpty() ? QVariant() : QVariant(mark);
    }
    case Qt::ToolTipRole: {
        const QString tip = cell_tip(row, cell_field);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case PaintedTextRole:
    case PaintedOffsetRole:
    case PaintedColourRole:
    case ThumbPathRole:
        break;
    default:
        return {};
    }
    // A row without a product code keeps the standard drawing in every column.
    const QString product_code = field_text(row, thumbnail_fields_.product_code);
    if (product_code.isEmpty())
        return {};
    if (cell_field == thumbnail_fields_.picture_column) {
        if (role != ThumbPathRole || !may_draw_thumbnail(product_code))
            return {};
        const auto path = thumb_cache_.thumb_path(product_code);
        if (!path || !QFileInfo::exists(*path))
            return {};
        return *path;
    }
    if (role == ThumbPathRole)
        return {};
    const PaintedText painted = painted_text(row, cell_field);
    if (painted.text.isEmpty())
        return {};
    switch (role) {
    case PaintedTextRole:
        return painted.text;
    case PaintedOffsetRole:
        return painted.offset;
    default:
        return painted.colour.isValid() ? QVariant(painted.colour) : QVariant();
    }
}

} // namespace hh
