/*
 * Puts each callback of a PriceCells onto one shared const copy that all three lambdas hold, then
 * connects the grid's context-menu request, cell clicks and pointer moves to them through
 * guarded_slot, with owner as receiver so the connections end with owner.
 */
#include "price_cells.h"

#include "platform/guarded.h"
#include "views/data_grid.h"

#include <QCursor>

namespace hh {

void wire_price_cells(DataGrid& grid, QObject& owner, PriceCells cells)
{
    auto shared = std::make_shared<const PriceCells>(std::move(cells));
    grid.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&grid, &QWidget::customContextMenuRequested, &owner,
                     guarded_slot([shared](const QPoint& pos) { shared->show_row_menu(pos); }));
    QObject::connect(&grid, &DataGrid::cell_clicked, &owner, guarded_slot([shared](int row, const QString& field) {
                         if (shared->is_price(field))
                             shared->open_history(row);
                     }));
    // After the grid's actions, which know no action for a price and show the arrow.
    QObject::connect(&grid, &DataGrid::pointer_moved, &owner, guarded_slot([&grid, shared](int x, int y) {
                         const DataGrid::Cell cell = grid.cell_at(QPoint(x, y));
                         // A cell whose row is below 1 keeps whatever cursor the grid's own
                         // actions set.
                         if (cell.row >= 1 && shared->is_price(grid.field_of(cell.column)))
                             grid.viewport()->setCursor(Qt::PointingHandCursor);
                     }));
}

} // namespace hh
