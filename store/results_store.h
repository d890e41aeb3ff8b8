#pragma once
// The one writer of table cxnr's rows of a search: a page replaces the rows of the search
// before, through statements built from the table's field names, every value bound.
#include "store/result_row.h"

#include <QVector>

namespace hh {

class Database;

class ResultsStore {
public:
    explicit ResultsStore(Database& db) : db_(db) {}

    // Empties the table and stores the rows in page order, each found on search_day (days
    // since 30 December 1899), all or none: inside the caller's write transaction, or in
    // one of its own. An empty text is stored as NULL.
    void replace(const QVector<ResultRow>& rows, qint64 search_day);

private:
    Database& db_;
};

} // namespace hh
