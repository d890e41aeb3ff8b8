#include "query_table_model.h"

#include "grid_roles.h"
#include "store/query.h"

#include <QFileInfo>

namespace hh {

QueryTableModel::QueryTableModel(Query& rows, QVector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows), columns_(std::move(columns)),
      colours_(columns_.size(), QColor(Qt::black)), count_(rows.record_count())
{
    connect(&rows_, &Query::rows_reset, this, &QueryTableModel::on_reset);
    connect(&rows_, &Query::row_inserted, this, &QueryTableModel::on_inserted);
    connect(&rows_, &Query::row_removed, this, &QueryTableModel::on_removed);
    connect(&rows_, &Query::row_changed, this, &QueryTableModel::on_changed);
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
    return parent.isValid() ? 0 : count_;
}

int QueryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return {};
    const GridColumn& c = columns_[section];
    switch (role) {
    case Qt::DisplayRole:
        return c.title;
    case Qt::ToolTipRole:
        return c.hint.isEmpty() ? QVariant() : QVariant(c.hint);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case FieldRole:
        return c.field;
    case TitleButtonRole:
        return c.title_button;
    case ColumnWidthRole:
        return c.width;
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

QString QueryTableModel::text(int row, const QString& field) const
{
    if (row < 0 || row >= rows_.record_count() || !rows_.field_names().contains(field, Qt::CaseInsensitive))
        return {};
    return rows_.text_at(row, field);
}

void QueryTableModel::column_changed(int column)
{
    if (count_ > 0)
        emit dataChanged(index(0, column), index(count_ - 1, column));
}

void QueryTableModel::on_reset()
{
    beginResetModel();
    count_ = rows_.record_count();
    endResetModel();
}

void QueryTableModel::on_inserted(int row)
{
    // The query tells after the fact; the views hear it as one step.
    if (row < 0 || row > count_) {
        on_reset();
        return;
    }
    beginInsertRows({}, row, row);
    ++count_;
    endInsertRows();
    // Record numbers after the new row moved on, and with them the row colours.
    if (row + 1 < count_)
        emit dataChanged(index(row + 1, 0), index(count_ - 1, columnCount() - 1));
}

void QueryTableModel::on_removed(int row)
{
    if (row < 0 || row >= count_) {
        on_reset();
        return;
    }
    beginRemoveRows({}, row, row);
    --count_;
    endRemoveRows();
    if (row < count_)
        emit dataChanged(index(row, 0), index(count_ - 1, columnCount() - 1));
}

void QueryTableModel::on_changed(int row)
{
    if (row >= 0 && row < count_)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void QueryTableModel::set_cache(const ThumbCache& cache)
{
    cache_ = cache;
    column_changed(0);
}

QVariant QueryTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    const int column = index.column();
    const QString f = field(column);
    switch (role) {
    case Qt::DisplayRole:
        return text(row, f);
    case Qt::BackgroundRole:
        return row_colour(row);
    case Qt::ForegroundRole:
        return column_colour(column);
    case Qt::TextAlignmentRole:
        return int(columns_[column].align);
    case Qt::FontRole:
        return column_font(f);
    case FieldRole:
        return f;
    case PaintedTextRole:
    case PaintedOffsetRole:
    case PaintedColourRole:
    case ThumbPathRole:
        break;
    default:
        return {};
    }
    // A row without a product code keeps the standard drawing in every column.
    const QString cph = text(row, "cph");
    if (cph.isEmpty())
        return {};
    if (f == QLatin1String("bz1")) {
        if (role != ThumbPathRole || !may_draw_thumbnail(cph))
            return {};
        const auto path = cache_.thumb_path(cph);
        if (!path || !QFileInfo::exists(*path))
            return {};
        return *path;
    }
    if (role == ThumbPathRole)
        return {};
    const Painted p = painted(row, f);
    if (p.text.isEmpty())
        return {};
    switch (role) {
    case PaintedTextRole:
        return p.text;
    case PaintedOffsetRole:
        return p.offset;
    default:
        return p.colour.isValid() ? QVariant(p.colour) : QVariant();
    }
}

} // namespace hh
