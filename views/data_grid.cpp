/*
 * A table view with its own title row. TitleHeader paints each title cell and a sort triangle from
 * the markers DataGrid keeps per column, and reports title clicks with the keyboard modifiers
 * held. DataGrid turns those clicks into a new marker and a title_clicked signal; sorting itself
 * is left to whoever handles that signal. Cell clicks, pointer moves over cells and titles, and
 * tooltips for text cut short become DataGrid's own signals and tips. After a model reset the
 * current cell moves to the first row, in the column last current.
 */
#include "data_grid.h"

#include "grid_delegate.h"
#include "grid_roles.h"
#include "painter_state.h"

#include "platform/guarded.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace hh {

namespace {

const QColor kTitleBackground(0xA6, 0xCA, 0xF0);
const QColor kTitleText(0xFF, 0x00, 0xFF);

// Pixel sizes rather than point sizes keep the text the same pixel height on any screen
// resolution.
QFont title_font()
{
    QFont font(QStringLiteral("楷体_GB2312"));
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

QFont data_font()
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(15);
    return font;
}

} // namespace

// The title row: raised sky-blue cells with the centred title and, on title buttons,
// the sort marker. It never sorts by itself.
class TitleHeader : public QHeaderView {
public:
    explicit TitleHeader(DataGrid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid)
    {
        setSectionsClickable(true);
        setHighlightSections(false);
        setSortIndicatorShown(false);
        setDefaultAlignment(Qt::AlignCenter);
        setFont(title_font());
        setFixedHeight(DataGrid::kTitleHeight);
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
    }

    // sectionClicked carries no modifiers, so press and release store them here for DataGrid to
    // read in its click handler.
    Qt::KeyboardModifiers click_modifiers() const { return click_modifiers_; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        guarded([&] {
            click_modifiers_ = event->modifiers();
            QHeaderView::mousePressEvent(event);
        });
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        guarded([&] {
            click_modifiers_ = event->modifiers();
            QHeaderView::mouseReleaseEvent(event);
        });
    }

    void paintSection(QPainter* painter, const QRect& rect, int section) const override
    {
        if (!rect.isValid())
            return;
        PainterState state(*painter);
        guarded([&] { paint_title(*painter, rect, section); });
    }

private:
    void paint_title(QPainter& painter, const QRect& rect, int section) const
    {
        painter.fillRect(rect, kTitleBackground);
        // Raised edges: light above and left, dark below and right.
        painter.setPen(Qt::white);
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());

        const QAbstractItemModel* titles = model();
        const QString title =
            titles ? titles->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
        painter.setFont(font());
        painter.setPen(kTitleText);
        // The clip keeps a long title off the one-pixel edges drawn above.
        painter.setClipRect(rect.adjusted(1, 1, -1, -1));
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, title);

        const DataGrid::Marker marker = grid_->marker(section);
        if (marker == DataGrid::Marker::None)
            return;
        // A small triangle at the right: pointing down for descending, up for ascending.
        const int x = rect.right() - 9;
        // With rect.right() at 99, x is 90, and the descending triangle has its corners at (86,
        // y-2), (94, y-2) and (90, y+3).
        const int y = rect.center().y();
        QPainterPath triangle;
        if (marker == DataGrid::Marker::Descending) {
            triangle.moveTo(x - 4, y - 2);
            triangle.lineTo(x + 4, y - 2);
            triangle.lineTo(x, y + 3);
        } else {
            triangle.moveTo(x - 4, y + 3);
            triangle.lineTo(x + 4, y + 3);
            triangle.lineTo(x, y - 2);
        }
        triangle.closeSubpath();
        // Antialiasing is set only for the triangle, after the edges and the text are drawn, so
        // the one-pixel edges stay sharp.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(triangle, QColor(0x40, 0x40, 0x40));
    }

    DataGrid* grid_;
    Qt::KeyboardModifiers click_modifiers_;
};

DataGrid::DataGrid(Kind kind, QWidget* parent)
    : QTableView(parent), title_row_(new TitleHeader(this)), delegate_(new GridDelegate(this))
{
    // QTableView links a pressed or entered title to selecting columns; cutting both links below
    // leaves a title click to click_title alone.
    setHorizontalHeader(title_row_);
    // A title click neither selects a column nor sorts.
    disconnect(title_row_, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(title_row_, &QHeaderView::sectionEntered, this, nullptr);
    setSortingEnabled(false);
    // The slot reads the modifiers TitleHeader stored at the click, so Ctrl on a title can clear
    // its marker.
    connect(title_row_, &QHeaderView::sectionClicked, this,
            guarded_slot([this](int section) { click_title(section, title_row_->click_modifiers()); }));
    title_row_->setStretchLastSection(false);
    title_row_->setSectionResizeMode(QHeaderView::Interactive);

    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Data rows have a fixed height: 70 pixels for Kind::Results grids and 77 for any other kind.
    verticalHeader()->setDefaultSectionSize(kind == Kind::Results ? 70 : 77);
    setCornerButtonEnabled(false);

    setItemDelegate(delegate_);
    setFont(data_font());
    setFrameShape(QFrame::NoFrame);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    title_row_->viewport()->installEventFilter(this);
}

DataGrid::~DataGrid() = default;

void DataGrid::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    // Every column starts with no marker, and a new model drops the old model's markers.
    markers_ = QVector<Marker>(model ? model->columnCount() : 0, Marker::None);
    if (!model)
        return;
    for (int c = 0; c < model->columnCount(); ++c) {
        // A ColumnWidthRole of zero or less, or none at all, keeps the view's default width for
        // that column.
        const int width = model->headerData(c, Qt::Horizontal, ColumnWidthRole).toInt();
        if (width > 0)
            setColumnWidth(c, width);
    }
    // Each change of the current cell remembers its column, for follow_row to use after a reset.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { guarded([&] { follow_grid_row(current); }); });
    // A reset (reopen, sort, new rows) clears the selection; the current cell keeps it.
    // The first row of the rows handed in whole.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { guarded([&] { reselect_after_reset_ = selectionModel()->hasSelection(); }); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        guarded([&] {
            // follow_row runs while the flag still tells whether a selection existed before the
            // reset; the flag is cleared only afterwards.
            follow_row(0);
            reselect_after_reset_ = false;
        });
    });
}

QString DataGrid::field_of(int column) const
{
    return model() ? model()->headerData(column, Qt::Horizontal, FieldRole).toString() : QString();
}

DataGrid::Cell DataGrid::cell_at(QPoint grid_pos) const
{
    Cell cell;
    const QRect area = viewport()->geometry();
    const QRect title = title_row_->geometry();
    // Positions are in the grid widget's own coordinates, as pointer_moved gives them; left or
    // right of the viewport the default Cell is returned.
    if (grid_pos.x() < area.left() || grid_pos.x() > area.right())
        return cell;
    cell.column = columnAt(grid_pos.x() - area.left());
    // The title row counts as row 0 and model rows start at 1. A point on model row 2 gives
    // cell.row 3, and a point below the last row gives -1.
    if (title_row_->isVisible() && grid_pos.y() >= title.top() && grid_pos.y() <= title.bottom()) {
        cell.row = 0;
    } else if (grid_pos.y() >= area.top() && grid_pos.y() <= area.bottom()) {
        const int model_row = rowAt(grid_pos.y() - area.top());
        cell.row = model_row < 0 ? -1 : model_row + 1;
    }
    return cell;
}

DataGrid::Marker DataGrid::marker(int column) const
{
    // Out-of-range columns read as None, so a column past the markers, or any column with no
    // model, reads as unsorted.
    return column >= 0 && column < markers_.size() ? markers_[column] : Marker::None;
}

void DataGrid::set_marker(int column, Marker marker)
{
    if (column < 0 || column >= markers_.size())
        return;
    markers_[column] = marker;
    // The title row's viewport is repainted so that the triangle shows the new marker.
    title_row_->viewport()->update();
}

void DataGrid::click_title(int column, Qt::KeyboardModifiers modifiers)
{
    if (!model() || !model()->headerData(column, Qt::Horizontal, TitleButtonRole).toBool())
        return;
    const Marker before = marker(column);
    // The signal carries the marker from before the click; the new marker is set only after the
    // signal returns.
    emit title_clicked(column, before);
    // None goes to Descending, Descending to Ascending, and Ascending back to Descending, or to
    // None when Ctrl is held.
    Marker after = Marker::Descending;
    if (before == Marker::Descending)
        after = Marker::Ascending;
    else if (before == Marker::Ascending && modifiers.testFlag(Qt::ControlModifier))
        after = Marker::None;
    // Only one title button keeps a marker at a time; columns that are not title buttons keep
    // theirs.
    for (int c = 0; c < markers_.size(); ++c)
        if (c != column && model()->headerData(c, Qt::Horizontal, TitleButtonRole).toBool())
            markers_[c] = Marker::None;
    set_marker(column, after);
}

PictureMemo& DataGrid::picture_memo() const
{
    return delegate_->picture_memo();
}

void DataGrid::mousePressEvent(QMouseEvent* event)
{
    guarded([&] {
        // The index is persistent, so it still matches the same cell if rows move between press
        // and release; a press with any other button clears it.
        pressed_cell_ = event->button() == Qt::LeftButton
                            ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                            : QPersistentModelIndex();
        QTableView::mousePressEvent(event);
    });
}

void DataGrid::mouseReleaseEvent(QMouseEvent* event)
{
    guarded([&] {
        // The base handler runs first, so the view's own release handling finishes before
        // cell_clicked is emitted.
        QTableView::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton)
            return;
        // A drag that ends on another cell, or outside every cell, gives no click.
        const QModelIndex at = indexAt(event->position().toPoint());
        // Pressed and released on the same cell: a click.
        const bool click = at.isValid() && QModelIndex(pressed_cell_) == at;
        pressed_cell_ = QPersistentModelIndex();
        if (click)
            emit cell_clicked(at.row(), field_of(at.column()));
    });
}

void DataGrid::mouseMoveEvent(QMouseEvent* event)
{
    guarded([&] {
        // Mapping to grid coordinates puts moves over cells and moves over titles (from
        // eventFilter) in the same space that cell_at reads.
        const QPoint grid_pos = viewport()->mapTo(this, event->position().toPoint());
        emit pointer_moved(grid_pos.x(), grid_pos.y());
        QTableView::mouseMoveEvent(event);
    });
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    // Moves over the title row reach the grid only through this filter.
    if (watched == title_row_->viewport() && event->type() == QEvent::MouseMove) {
        guarded([&] {
            const auto* move = static_cast<QMouseEvent*>(event);
            const QPoint grid_pos = title_row_->viewport()->mapTo(this, move->position().toPoint());
            emit pointer_moved(grid_pos.x(), grid_pos.y());
        });
    }
    // The event is passed on to the base filter, so this filter only watches and the title row
    // still gets its moves.
    return QTableView::eventFilter(watched, event);
}

void DataGrid::follow_row(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex now = currentIndex();
    // After a reset the current index is invalid, so the column last remembered by follow_grid_row
    // is used, or 0 if none was.
    const QModelIndex target = model()->index(row, now.isValid() ? now.column() : std::max(0, current_column_));
    if (target == now)
        return;
    // The selection follows the current cell only once the user has selected one.
    const auto command = selectionModel()->hasSelection() || reselect_after_reset_
                             ? QItemSelectionModel::ClearAndSelect
                             : QItemSelectionModel::NoUpdate;
    // reselect_after_reset_ stands for a selection lost in the reset, so a grid that had one
    // selects the new row too.
    selectionModel()->setCurrentIndex(target, command);
}

void DataGrid::follow_grid_row(const QModelIndex& current)
{
    if (!current.isValid())
        return;
    // The cell's column outlives the next reset.
    current_column_ = current.column();
}

bool DataGrid::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    guarded([&] { show_cell_tooltip(*static_cast<QHelpEvent*>(event)); });
    // Returning true marks the tooltip as handled even when no tip was shown, so the base view
    // adds none of its own.
    return true;
}

void DataGrid::show_cell_tooltip(const QHelpEvent& help)
{
    const QModelIndex index = indexAt(help.pos());
    // A tip that the model gives wins over the check for cut text.
    if (const QString tip = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString(); !tip.isEmpty()) {
        QToolTip::showText(help.globalPos(), tip, viewport(), visualRect(index));
        return;
    }
    const QString text = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
    // The width is measured with the font the cell is drawn in: the model's font role when it has
    // one, else the grid's font.
    const QVariant cell_font = index.data(Qt::FontRole);
    // 4 pixels come off the cell width. Text 120 pixels wide in a cell 110 wide counts as cut
    // short, since 120 > 106, and gets the tip; otherwise any tip left from another cell is
    // hidden.
    const QFont shown_font = cell_font.isValid() ? cell_font.value<QFont>() : font();
    // Thumbnails cover their text; only a text cut short needs the tooltip.
    if (!text.isEmpty() && index.data(ThumbPathRole).isNull() &&
        QFontMetrics(shown_font).horizontalAdvance(text) > visualRect(index).width() - 4)
        QToolTip::showText(help.globalPos(), text, viewport(), visualRect(index));
    else
        QToolTip::hideText();
}

} // namespace hh
