#pragma once
// What clicks and pointer moves do in a data grid. Each grid gives a table from field to
// action: what a click on a cell of that column does and whether the pointer over it is a
// hand. Both grids show the large picture of a product the same way; only where the
// preview goes differs.
//
// The constructor connects the grid's cell_clicked and pointer_moved signals to
// on_cell_clicked and on_pointer_moved. Every handler runs its work inside guarded(), so a
// failure ends up in the one error report.
#include <QLatin1String>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace hh {

class AppSettings;
class BrowserLauncher;
class DataGrid;
class PreviewPanel;
class Query;
class UiPort;
struct Session;

// What the actions of both grids work with. The window owns every piece for the whole
// run and hands the same context to each grid's actions.
struct GridContext {
    PreviewPanel& preview;
    Session& session;
    const AppSettings& settings;
    UiPort& ui;
    BrowserLauncher& browser;
};

class GridActions : public QObject {
    Q_OBJECT
public:
    // row: the clicked model row; field: its column's field. The row becomes the query's
    // current row before the column's action runs.
    void on_cell_clicked(int row, const QString& field);
    // x, y in the grid's own coordinates, title row included.
    void on_pointer_moved(int x, int y);

    int last_pointer_y() const { return last_pointer_y_; }

protected:
    struct CellAction {
        QLatin1String field;
        std::function<void()> click;               // on the current row; null: nothing
        std::function<bool(int row)> shows_hand;   // null: the arrow
        bool keeps_preview = false;                // the pointer over it leaves the preview up
    };

    GridActions(DataGrid& grid, Query& rows, const GridContext& context, QObject* parent);

    void set_cell_actions(std::vector<CellAction> actions);
    static std::function<bool(int)> always() { return [](int) { return true; }; }

    // Opens, in the user's browser, the address the current row holds in link_field.
    void open_product_page(QLatin1String link_field);
    // Opens the service's comparison page for the product named in name_field.
    void open_comparison_page(QLatin1String name_field);
    // Shows the large picture of the current row at big_picture_top() once it has loaded
    // in the background; a row without a picture address does nothing. The fields are the row's product code and picture address.
    void show_big_picture(QLatin1String product_code_field, QLatin1String picture_url_field);
    virtual int big_picture_top() const = 0;

    DataGrid& grid_;
    Query& rows_;
    const GridContext context_;

private:
    const CellAction* action_for(const QString& field) const;

    std::vector<CellAction> actions_;
    int last_pointer_y_ = 0;
};

} // namespace hh
