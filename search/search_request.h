#pragma once
// The data steps of a search request; the window does the widget steps around them.
#include <QString>

namespace hh {

class Query;

// Resets the result query on its designed statement and empties table cxnr when it
// holds rows, with qry1 as the carrier of the delete.
void empty_results(Query& ADOQuery2, Query& qry1);

// Opens the picture index of the word (the word is a bound parameter) and returns
// whether it already held rows for it: the search's word_indexed.
bool open_picture_index(Query& qry1, const QString& word);

// The progress shown while the request is out: 5 to 19, at random.
int search_progress_start();

// Closes and opens the query again on its statement.
void reopen(Query& query);

} // namespace hh
