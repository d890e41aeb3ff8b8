#pragma once
// How a view's grid answers the pointer over its prices and its rows: a right click opens
// the view's row menu, a click on a price opens that row's price history, and the pointer
// shows a hand over prices. Every view with prices wires its grid the same way.
#include <QPoint>
#include <QString>
#include <functional>

class QObject;

namespace hh {

class DataGrid;

struct PriceCells {
    std::function<bool(const QString& field)> is_price;
    std::function<void(int row)> open_history;
    std::function<void(const QPoint& pos)> show_row_menu;
};

// Connections live as long as owner.
void wire_price_cells(DataGrid& grid, QObject& owner, PriceCells cells);

} // namespace hh
