#pragma once
// What a click or a pointer move does in the results grid: open the product or the
// comparison page, add the offer to the favourites, show the large picture, sort by a
// title. Adding a favourite asks the service through the favourite loader; its answer
// decides the message and may take the favourite back.
#include "data_grid.h"
#include "grid_actions.h"

#include <QString>

namespace hh {

class PageHolder;

class ResultsActions : public GridActions {
    Q_OBJECT
public:
    // Also connects the grid's title_clicked and the favourite loader's document_complete.
    ResultsActions(DataGrid& grid, Query& results_query, PageHolder& favourite_loader, const GridContext& context,
                   QObject* parent = nullptr);

    // Sorts the results by the clicked title; marker is the title's marker before the click.
    void on_title_clicked(int column, DataGrid::Marker marker);

private:
    int big_picture_top() const override { return last_pointer_y() - 55; }
    void add_favourite();
    void on_favourite_answered(bool from_server);

    PageHolder& favourite_loader_;
    // The favourite request in flight: the offer and the search it was added from.
    QString pending_offer_;
    QString pending_word_;
};

// Answer texts of the favourite request.
QString favourite_added_text();
QString favourite_refused_text();

} // namespace hh
