#pragma once
// What a click or a pointer move does in the favourites grid: open the product or the
// comparison page, delete the favourite, show the large picture near the bottom of the
// window. A favourite goes from the grid only when the service has deleted it (asked through
// the context's hook); each delete is answered on its own.
#include "grid_actions.h"

#include <QSet>
#include <functional>

namespace hh {

class FavouritesModel;
class FavouritesStore;

class FavouritesActions : public GridActions {
    Q_OBJECT
public:
    // The grid shows model. window_height gives the main window's current height, which
    // places the preview near the bottom.
    FavouritesActions(DataGrid& grid, FavouritesModel& model, FavouritesStore& favourites,
                      std::function<int()> window_height, const GridContext& context, QObject* parent = nullptr);

    // The preview's top for a pointer height and a window height.
    static int preview_top(int pointer_y, int window_height);

    // What a click on the row's "删除收藏" cell does.
    void delete_favourite(int row);

    // Whether a delete request is still waiting for its answer.
    bool delete_pending() const { return !deleting_.isEmpty(); }

    // Which list the grid shows, for the count told after a delete; none: the view is not
    // shown, and nothing is told.
    enum class Shown { None, Favourites, PriceDrops };
    void set_shown(Shown shown) { shown_ = shown; }

private:
    int big_picture_top() const override;
    void delete_favourite_of(int row);
    void on_delete_answered(const QString& favourite_id, bool accepted);

    FavouritesModel& rows_;
    FavouritesStore& favourites_;   // deletes a favourite the service deleted
    Shown shown_ = Shown::None;
    // The favourites whose delete request is on its way, as the rows hold them.
    QSet<QString> deleting_;
    std::function<int()> window_height_;
};

} // namespace hh
