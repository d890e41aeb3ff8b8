#pragma once
// Paints one data cell of either grid from the model's roles (grid_roles.h): the row
// colour, then a thumbnail stretched over the cell, or a painted text written opaque and
// clipped at (left + offset, top + 32), or else the standard drawing of the field's text.
// The selected cell's text is red unless the painted text has a colour of its own.
#include "picture_memo.h"

#include <QStyledItemDelegate>

namespace hh {

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    PictureMemo& picture_memo() const { return picture_memo_; }

private:
    void paint_cell(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // Painting is const to Qt, yet it fills the memo.
    mutable PictureMemo picture_memo_;
};

} // namespace hh
