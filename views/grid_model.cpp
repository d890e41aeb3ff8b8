/*
 * Serves what both grids' models share: titles, hints, widths and sort buttons come from the fixed
 * column list, while cell text, row colour, painted text and thumbnail permission come from the
 * hooks a subclass fills in. data() answers simple roles at once; the painted and thumbnail roles
 * first pass one product-code check and only then reach the hooks. Column colours sit in a vector
 * parallel to the columns, and colour or cache changes reach the views through column_changed.
 */
#include "grid_model.h"

#include "grid_roles.h"

#include <QFileInfo>

namespace hh {

// colours_ gets one black entry per column, so it shares its bounds with columns_.
GridModel::GridModel(QVector<GridColumn> columns, ThumbnailFields thumbnail_fields, QObject* parent)
    : QAbstractTableModel(parent), thumbnail_fields_(thumbnail_fields), columns_(std::move(columns)),
      colours_(columns_.size(), QColor(Qt::black))
{
}

QString GridModel::field(int column) const
{
    return column >= 0 && column < columns_.size() ? columns_[column].field : QString();
}

int GridModel::column_of(const QString& field) const
{
    for (int c = 0; c < columns_.size(); ++c)
        if (columns_[c].field == field)
            return c;
    return -1;
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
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

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells are changed only by the actions, never typed into.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void GridModel::set_column_colour(int column, const QColor& colour)
{
    // Setting the colour a column already has returns before column_changed, so repeated calls
    // cause no repaint.
    if (column < 0 || column >= colours_.size() || colours_[column] == colour)
        return;
    colours_[column] = colour;
    column_changed(column);
}

QColor GridModel::column_colour(int column) const
{
    return column >= 0 && column < colours_.size() ? colours_[column] : QColor(Qt::black);
}

QVariant GridModel::column_font(const QString&) const
{
    return {};
}

QString GridModel::cell_mark(int, const QString&) const
{
    return {};
}

QString GridModel::cell_tip(int, const QString&) const
{
    return {};
}

void GridModel::column_changed(int column)
{
    // With no rows, index(rows - 1, column) would be invalid, so an empty model signals nothing.
    if (const int rows = rowCount(); rows > 0)
        emit dataChanged(index(0, column), index(rows - 1, column));
}

void GridModel::set_cache(const ThumbCache& cache)
{
    thumb_cache_ = cache;
    column_changed(0);
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    // A view may still ask about a row the model has just dropped; such an index gets null for
    // every role.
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
    // Checked first so the hooks below never run for a row without a code; a row the model no
    // longer has also reads as an empty code, since field_text returns empty then.
    if (product_code.isEmpty())
        return {};
    // The picture column answers only ThumbPathRole and never gets painted text. A thumbnail also
    // needs the model's permission and a cache path whose file exists now: with a cached path
    // whose file is gone, the role is null and the delegate falls back to the standard drawing.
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
    // Asked once per role; an empty text makes all three painted roles null together, so the
    // delegate never gets an offset or colour without text.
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
