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

    PictureMemo& memo() const { return memo_; }

private:
    mutable PictureMemo memo_;
};

} // namespace hh
