#include "grid_delegate.h"

#include "grid_roles.h"
#include "painter_state.h"

#include "platform/guarded.h"

#include <QPainter>

namespace hh {
namespace {

// The standard drawing keeps this much room at the cell's edges.
constexpr int kMargin = 2;

const QColor kMarkColour(0xE0, 0x00, 0x00);

// A mark stays small and red at the cell's bottom left, clear of the text written above it.
void paint_mark(QPainter& painter, const QFont& cell_font, const QRect& cell, const QString& mark)
{
    PainterState state(painter);
    QFont font = cell_font;
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(kMarkColour);
    painter.drawText(cell.adjusted(kMargin + 2, kMargin, -kMargin, -kMargin - 2),
                     Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, mark);
}

} // namespace

GridDelegate::GridDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    PainterState state(*painter);
    guarded([&] { paint_cell(*painter, option, index); });
}

void GridDelegate::paint_cell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect cell = option.rect;
    const QVariant background = index.data(Qt::BackgroundRole);
    painter.fillRect(cell, background.isValid() ? background.value<QColor>() : QColor(Qt::white));

    const QVariant thumb = index.data(ThumbPathRole);
    if (thumb.isValid()) {
        const QImage picture = picture_memo_.picture(thumb.toString(), cell.size());
        if (!picture.isNull()) {
            painter.drawImage(cell.topLeft(), picture);
            return;
        }
        // An undecodable file leaves the placeholder of the standard drawing.
    }

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    const QColor text_colour =
        selected ? QColor(Qt::red) : (foreground.isValid() ? foreground.value<QColor>() : QColor(Qt::black));
    const QVariant font = index.data(Qt::FontRole);

    painter.setClipRect(cell);
    const QString mark = index.data(CellMarkRole).toString();
    if (!mark.isEmpty())
        paint_mark(painter, option.font, cell, mark);
    painter.setFont(font.isValid() ? font.value<QFont>() : option.font);
    const QString painted = index.data(PaintedTextRole).toString();
    if (!painted.isEmpty()) {
        const QVariant own_colour = index.data(PaintedColourRole);
        painter.setPen(own_colour.isValid() ? own_colour.value<QColor>() : text_colour);
        const QPoint at(cell.left() + index.data(PaintedOffsetRole).toInt(), cell.top() + kPaintedTextTop);
        // Top-left corner at the point; one line, cut at the cell's edge.
        painter.drawText(QRect(at, QSize(4096, cell.height())), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         painted);
        return;
    }
    const QString shown = index.data(Qt::DisplayRole).toString();
    if (shown.isEmpty())
        return;
    const QVariant align = index.data(Qt::TextAlignmentRole);
    const int flags =
        (align.isValid() ? align.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter)) | Qt::TextSingleLine;
    painter.setPen(text_colour);
    // A text wider than its cell ends in "…" rather than being cut on both sides; the grid
    // shows the whole text as a tooltip.
    const QRect box = cell.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    painter.drawText(box, flags, painter.fontMetrics().elidedText(shown, Qt::ElideRight, box.width()));
}

} // namespace hh
