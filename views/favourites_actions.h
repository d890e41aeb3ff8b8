#pragma once
// What a click or a pointer move does in the favourites grid: open the product or the
// comparison page, delete the favourite, show the large picture near the bottom of the
// window.
#include "grid_actions.h"

#include <functional>

namespace hh {

class PageHolder;

class FavouritesActions : public GridActions {
    Q_OBJECT
public:
    // page_loader sends the delete request; window_height gives the main window's current
    // height, which places the preview near the bottom.
    FavouritesActions(DataGrid& grid, Query& favourites_query, PageHolder& page_loader,
                      std::function<int()> window_height, const GridContext& context, QObject* parent = nullptr);

    // The preview's top for a pointer height and a window height.
    static int preview_top(int pointer_y, int window_height);

private:
    int big_picture_top() const override;
    void delete_favourite();

    PageHolder& page_loader_;
    std::function<int()> window_height_;
};

} // namespace hh
