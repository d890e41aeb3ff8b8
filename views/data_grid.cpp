#include "data_grid.h"
#include <QFontMetrics>
#include <QToolTip>
#include <QHelpEvent>

#include "grid_delegate.h"
#include "grid_roles.h"
#include "query_table_model.h"
#include "store/query.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace hh {

namespace {

const QColor kTitleBackground(0xA6, 0xCA, 0xF0);
const QColor kTitleText(0xFF, 0x00, 0xFF);

QFont title_font()
{
    QFont f(QStringLiteral("楷体_GB2312"));
    f.setPixelSize(16);
    f.setBold(true);
    return f;
}

QFont data_font()
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(15);
    return f;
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

    Qt::KeyboardModifiers click_modifiers() const { return modifiers_; }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        modifiers_ = e->modifiers();
        QHeaderView::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        modifiers_ = e->modifiers();
        QHeaderView::mouseReleaseEvent(e);
    }

    void paintSection(QPainter* p, const QRect& rect, int section) const override
    {
        if (!rect.isValid())
            return;
        p->save();
        p->fillRect(rect, kTitleBackground);
        // Raised edges: light above and left, dark below and right.
        p->setPen(Qt::white);
        p->drawLine(rect.topLeft(), rect.topRight());
        p->drawLine(rect.topLeft(), rect.bottomLeft());
        p->setPen(QColor(0x80, 0x80, 0x80));
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        p->drawLine(rect.topRight(), rect.bottomRight());

        const QAbstractItemModel* m = model();
        const QString title = m ? m->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
        p->setFont(font());
        p->setPen(kTitleText);
        p->setClipRect(rect.adjusted(1, 1, -1, -1));
        p->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, title);

        const DataGrid::Marker marker = grid_->marker(section);
        if (marker != DataGrid::Marker::None) {
            // A small triangle at the right: pointing down for descending, up for ascending.
            const int cx = rect.right() - 9;
            const int cy = rect.center().y();
            QPainterPath tri;
            if (marker == DataGrid::Marker::Descending) {
                tri.moveTo(cx - 4, cy - 2);
                tri.lineTo(cx + 4, cy - 2);
                tri.lineTo(cx, cy + 3);
            } else {
                tri.moveTo(cx - 4, cy + 3);
                tri.lineTo(cx + 4, cy + 3);
                tri.lineTo(cx, cy - 2);
            }
            tri.closeSubpath();
            p->setRenderHint(QPainter::Antialiasing);
            p->fillPath(tri, QColor(0x40, 0x40, 0x40));
        }
        p->restore();
    }

private:
    DataGrid* grid_;
    Qt::KeyboardModifiers modifiers_;
};

DataGrid::DataGrid(Kind kind, QWidget* parent)
    : QTableView(parent), kind_(kind), header_(new TitleHeader(this)), delegate_(new GridDelegate(this))
{
    setHorizontalHeader(header_);
    // A title click neither selects a column nor sorts.
    disconnect(header_, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(header_, &QHeaderView::sectionEntered, this, nullptr);
    setSortingEnabled(false);
    connect(header_, &QHeaderView::sectionClicked, this,
            [this](int section) { click_title(section, header_->click_modifiers()); });
    header_->setStretchLastSection(false);
    header_->setSectionResizeMode(QHeaderView::Interactive);

    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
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
    header_->viewport()->installEventFilter(this);
}

DataGrid::~DataGrid() = default;

void DataGrid::setModel(QAbstractItemModel* model)
{
    if (model_)
        disconnect(&model_->query(), nullptr, this, nullptr);
    QTableView::setModel(model);
    model_ = qobject_cast<QueryTableModel*>(model);
    markers_ = QVector<Marker>(model ? model->columnCount() : 0, Marker::None);
    if (!model)
        return;
    for (int c = 0; c < model->columnCount(); ++c) {
        const int width = model->headerData(c, Qt::Horizontal, ColumnWidthRole).toInt();
        if (width > 0)
            setColumnWidth(c, width);
    }
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { follow_grid_row(current); });
    if (model_) {
        connect(&model_->query(), &Query::current_changed, this, &DataGrid::follow_query_row);
        // A reset (reopen, sort) clears the selection; the current cell keeps it.
        connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
                [this] { reselect_ = selectionModel()->hasSelection(); });
        connect(model_, &QAbstractItemModel::modelReset, this, [this] {
            follow_query_row(model_->query().recno() - 1);
            reselect_ = false;
        });
        follow_query_row(model_->query().recno() - 1);
    }
}

QString DataGrid::field_of(int column) const
{
    return model() ? model()->headerData(column, Qt::Horizontal, FieldRole).toString() : QString();
}

DataGrid::Cell DataGrid::cell_at(QPoint p) const
{
    Cell cell;
    const QRect area = viewport()->geometry();
    const QRect title = header_->geometry();
    if (p.x() < area.left() || p.x() > area.right())
        return cell;
    cell.col = columnAt(p.x() - area.left());
    if (header_->isVisible() && p.y() >= title.top() && p.y() <= title.bottom()) {
        cell.row = 0;
    } else if (p.y() >= area.top() && p.y() <= area.bottom()) {
        const int r = rowAt(p.y() - area.top());
        cell.row = r < 0 ? -1 : r + 1;
    }
    return cell;
}

DataGrid::Marker DataGrid::marker(int column) const
{
    return column >= 0 && column < markers_.size() ? markers_[column] : Marker::None;
}

void DataGrid::set_marker(int column, Marker marker)
{
    if (column < 0 || column >= markers_.size())
        return;
    markers_[column] = marker;
    header_->viewport()->update();
}

void DataGrid::click_title(int column, Qt::KeyboardModifiers modifiers)
{
    if (!model() || !model()->headerData(column, Qt::Horizontal, TitleButtonRole).toBool())
        return;
    const Marker before = marker(column);
    emit title_btn_click(column, before);
    Marker after = Marker::Descending;
    if (before == Marker::Descending)
        after = Marker::Ascending;
    else if (before == Marker::Ascending && modifiers.testFlag(Qt::ControlModifier))
        after = Marker::None;
    for (int c = 0; c < markers_.size(); ++c)
        if (c != column && model()->headerData(c, Qt::Horizontal, TitleButtonRole).toBool())
            markers_[c] = Marker::None;
    set_marker(column, after);
}

PictureMemo& DataGrid::picture_memo() const
{
    return delegate_->memo();
}

void DataGrid::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                                 : QPersistentModelIndex();
    QTableView::mousePressEvent(event);
}

void DataGrid::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex at = indexAt(event->position().toPoint());
    const bool click = at.isValid() && QModelIndex(pressed_) == at;
    pressed_ = QPersistentModelIndex();
    if (click)
        emit cell_clicked(at.row(), field_of(at.column()));
}

void DataGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = viewport()->mapTo(this, event->position().toPoint());
    emit mouse_moved(p.x(), p.y());
    QTableView::mouseMoveEvent(event);
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == header_->viewport() && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const QPoint p = header_->viewport()->mapTo(this, move->position().toPoint());
        emit mouse_moved(p.x(), p.y());
    }
    return QTableView::eventFilter(watched, event);
}

void DataGrid::follow_query_row(int row)
{
    if (!model_ || row < 0 || row >= model_->rowCount())
        return;
    const QModelIndex now = currentIndex();
    const QModelIndex target = model_->index(row, now.isValid() ? now.column() : std::max(0, last_column_));
    if (target == now)
        return;
    // The selection follows the current cell only once the user has selected one.
    const auto command = selectionModel()->hasSelection() || reselect_ ? QItemSelectionModel::ClearAndSelect
                                                          : QItemSelectionModel::NoUpdate;
    selectionModel()->setCurrentIndex(target, command);
}

void DataGrid::follow_grid_row(const QModelIndex& current)
{
    if (!model_ || !current.isValid())
        return;
    last_column_ = current.column();
    Query& q = model_->query();
    if (q.recno() == current.row() + 1 || current.row() >= q.record_count() || q.editing())
        return;
    q.move_to(current.row() + 1);
}

bool DataGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString text = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
        const QFont font = index.data(Qt::FontRole).isValid() ? index.data(Qt::FontRole).value<QFont>() : this->font();
        if (!text.isEmpty() && index.data(ThumbPathRole).isNull() &&
            QFontMetrics(font).horizontalAdvance(text) > visualRect(index).width() - 4)
            QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QTableView::viewportEvent(event);
}

} // namespace hh
