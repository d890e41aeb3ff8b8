#pragma once
// What clicks and pointer moves do in a data grid. Each grid gives a table from field to
// action: what a click on a cell of that column does and whether the pointer over it is a
// hand. Both grids show the large picture of a product the same way; only where the
// preview goes differs.
//
// The constructor connects the grid's cell_clicked and pointer_moved signals to
// on_cell_clicked and on_pointer_moved. The row menus call the same actions by row, so a
// menu entry and a click on its cell do one thing. A row's fields are read from the grid's
// model (a GridModel, bound before the actions are made). Every handler runs its work
// inside guarded(), so a failure ends up in the one error report.
#include <QLatin1String>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace hh {

class AppSettings;
class BrowserLauncher;
class DataGrid;
class GridModel;
class PreviewPanel;
class UiPort;

// Adding and deleting a favourite belong to the favourites, not to the grids: the window
// hands the grids these hooks. key: the offer to add, or the favourite to delete; answer
// runs later, on the window's thread, with whether the service did it.
using FavouriteAnswer = std::function<void(bool accepted)>;
using FavouriteRequest = std::function<void(const QString& key, FavouriteAnswer answer)>;
struct FavouriteHooks {
    FavouriteRequest add;
    FavouriteRequest remove;
};

// What the actions of both grids work with. The window owns every piece for the whole
// run and hands the same context to each grid's actions.
struct GridContext {
    PreviewPanel& preview;
    const AppSettings& settings;
    UiPort& ui;
    BrowserLauncher& browser;
    FavouriteHooks favourites;
};

class GridActions : public QObject {
    Q_OBJECT
public:
    // row: the clicked model row; field: its column's field.
    void on_cell_clicked(int row, const QString& field);
    // x, y in the grid's own coordinates, title row included.
    void on_pointer_moved(int x, int y);

    // What a click on the row's name, comparison or picture cell does, for that model row.
    void open_product_page(int row);
    void open_comparison_page(int row);
    void show_big_picture(int row);

    int last_pointer_y() const { return last_pointer_y_; }

protected:
    struct CellAction {
        QLatin1String field;
        std::function<void(int row)> click;        // null: nothing
        std::function<bool(int row)> shows_hand;   // null: the arrow
        bool keeps_preview = false;                // the pointer over it leaves the preview up
    };

    // Where each grid's table keeps what both grids' actions read.
    struct RowFields {
        QLatin1String product_name;
        QLatin1String product_link;
        QLatin1String comparison_text;
        QLatin1String picture_text;
        QLatin1String product_code;
        QLatin1String large_picture_url;
    };

    GridActions(DataGrid& grid, RowFields fields, const GridContext& context, QObject* parent);

    // The cells' actions besides the name, comparison and picture cells both grids share.
    void set_cell_actions(std::vector<CellAction> own_actions);
    static std::function<bool(int)> always() { return [](int) { return true; }; }
    // Runs the action on the row; a row no longer there does nothing.
    void run_on_row(int row, const std::function<void(int row)>& action);
    // The grid's model, whose rows the actions read.
    const GridModel& model() const;

    virtual int big_picture_top() const = 0;

    DataGrid& grid_;
    const GridContext context_;

private:
    const CellAction* action_for(const QString& field) const;
    // On the row: the product page in the user's browser, the service's comparison page,
    // and the large picture at big_picture_top() once it has loaded in the background (a
    // row without a picture address does nothing).
    void open_product_page_of(int row);
    void open_comparison_page_of(int row);
    void show_big_picture_of(int row);

    const RowFields fields_;
    std::vector<CellAction> actions_;
    int last_pointer_y_ = 0;
};

} // namespace hh
