#pragma once
// What the grid models expose for painting. The delegates only paint what these roles
// say, so tests read the same values the screen shows.
#include <Qt>

namespace hh {

enum GridRole {
    // Cell roles (besides the standard ones):
    //   Qt::DisplayRole        the field's text as the standard drawing shows it
    //   Qt::BackgroundRole     QColor, the row colour
    //   Qt::ForegroundRole     QColor, the column's text colour (red on the selected cell
    //                          is the delegate's doing, not the model's)
    //   Qt::TextAlignmentRole  the column's alignment
    //   Qt::FontRole           only where a column has a font of its own
    // Text written over the whole cell instead of the standard drawing; null when the
    // standard drawing stays.
    PaintedTextRole = Qt::UserRole + 1,
    // int: x offset of PaintedTextRole from the cell's left edge (its top is at +32).
    PaintedOffsetRole,
    // QColor for PaintedTextRole; invalid: the current text colour (red when selected).
    PaintedColourRole,
    // QString: the thumbnail file to draw stretched over the cell; null when none.
    ThumbPathRole,
    // QString: a small mark written in red at the cell's bottom left, beside whatever else
    // the cell shows (the results' "历史低价"); null when none.
    CellMarkRole,
    // Cell and title: the column's field name.
    FieldRole,
    // Title only: bool, the column has a title button with a sort marker.
    TitleButtonRole,
    // Title only: int, designed column width in pixels.
    ColumnWidthRole,
};

// Painted text starts this far below the cell's top.
inline constexpr int kPaintedTextTop = 32;

} // namespace hh
