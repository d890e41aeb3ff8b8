#pragma once
// Shows the results through a filter: the results query is reopened on the filter's
// statement with the grid's redrawing suspended (and resumed, also when reopening fails),
// and the status bar tells how many rows are left. The window builds the statement from
// its merchant boxes.
#include "store/bound_statement.h"

namespace hh {

class Query;
class UiPort;

void show_filtered_results(Query& results_query, const BoundStatement& filter, UiPort& ui);

} // namespace hh
