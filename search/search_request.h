#pragma once
// The data steps of a search request; the window does the widget steps around them.
#include <QString>

namespace hh {

class Query;

// One search as the user asked for it, handed down with its page: the word (trimmed, never
// blank), the account it is asked under, and whether the word's picture index held rows
// before it (then its thumbnails are fetched and indexed already).
struct SearchRequest {
    QString word;
    QString account_user;
    QString account_password;
    bool word_indexed = false;
};

// Resets the results query on its designed statement and empties table cxnr when it
// holds rows.
void empty_results(Query& results_query);

// Empties table cxnr in one statement without reading its rows, and leaves the results
// query closed on its designed statement: the grid shows no row until the next page.
void drop_results(Query& results_query);

// Opens the picture index of the word (the word is a bound parameter) and returns
// whether it already held rows for it: then the word's thumbnails are fetched already.
bool open_picture_index(Query& picture_index_query, const QString& word);

// The progress shown while the request is out: 5 to 19, at random.
int search_progress_start();

// Closes and opens the query again on its statement.
void reopen(Query& query);

} // namespace hh
