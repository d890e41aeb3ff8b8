#pragma once
// What a click or a pointer move does in the results grid: open the product or the
// comparison page, add the offer to the favourites, show the large picture, sort by a
// title. Adding a favourite asks the service through the context's hook; each request is
// answered on its own, and its answer decides the message and may take the favourite back. The grid's model is a
// ResultsModel; the favourite marks are stored through the results table's owner.
#include "data_grid.h"
#include "grid_actions.h"

#include <QString>

namespace hh {

class FilteredResults;
class ResultsModel;
class ResultsStore;

class ResultsActions : public GridActions {
    Q_OBJECT
public:
    // Also connects the grid's title_clicked. shown: what the grid shows of the stored rows.
    ResultsActions(DataGrid& grid, ResultsStore& store, FilteredResults& shown, const GridContext& context,
                   QObject* parent = nullptr);

    // Sorts the results by the clicked title; marker is the title's marker before the click.
    void on_title_clicked(int column, DataGrid::Marker marker);

    // What a click on the row's "点击收藏" cell does.
    void add_favourite(int row);

    // Whether a favourite request is still waiting for its answer.
    bool favourite_pending() const { return favourites_in_flight_ > 0; }

    // The word whose result page the rows now are: an answer to a request sent from the
    // page of another word leaves the rows alone.
    void set_page_word(const QString& word) { page_word_ = word; }
    const QString& page_word() const { return page_word_; }

private:
    int big_picture_top() const override { return last_pointer_y() - 55; }
    void add_favourite_of(int row);
    // offer and word: the offer added and the search it was added from.
    void on_favourite_answered(qint64 offer, const QString& word, bool accepted);
    // The offer's rows, stored and shown, as added or not.
    void mark_favourite(qint64 offer, bool favourite);

    ResultsStore& store_;
    FilteredResults& shown_;
    int favourites_in_flight_ = 0;
    QString page_word_;
};

// Answer texts of the favourite request.
QString favourite_added_text();
QString favourite_refused_text();

} // namespace hh
