#pragma once
// What the results grid shows of the stored results: the rows of the ticked merchants, in
// the order the titles asked for, read as typed rows from the results table's owner and
// handed whole to the grid's model. A new page shows in page order; a filter shows the
// rows cheapest first, until a title asks for another order.
#include "store/results_store.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace hh {

class ResultsModel;
class UiPort;

class FilteredResults {
public:
    FilteredResults(ResultsStore& store, ResultsModel& model) : store_(store), model_(model) {}

    // The rows of a page just stored, in page order, of the merchants ticked.
    void show_page();
    // Only the rows of these merchants (none: every row); the status bar tells how many
    // rows are left.
    void filter(std::optional<QStringList> merchants, UiPort& ui);
    // Ordered by the field, largest first when descending.
    void sort(const QString& field, bool descending);
    // A new search is on its way: no rows, whatever a filter or a title asks, until its
    // page shows (the rows of the page before stay stored until the new page replaces them).
    void show_none();
    // What the table holds now, as the grid asked for it.
    void reload();

    const ResultsSelection& selection() const { return selection_; }
    ResultsModel& model() const { return model_; }

private:
    ResultsStore& store_;
    ResultsModel& model_;
    ResultsSelection selection_;
    bool showing_none_ = false;
};

} // namespace hh
