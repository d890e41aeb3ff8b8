#pragma once
// The one owner of table cxnr, the offers of the current search: a page replaces the rows
// of the search before in one transaction, and the grid reads them back as typed rows,
// filtered and ordered as it asks. Every statement is built from the table's field names,
// every value bound. Table cxnr has no field for the history-low mark, so the owner keeps
// the marks of the page it stored and gives them back with the rows.
#include "store/result_row.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace hh {

class Database;

// Which of the stored rows the grid shows, and in which order.
struct ResultsSelection {
    // Only the rows of these merchants, each a bound value; none: every row. An empty
    // list selects no row.
    std::optional<QStringList> merchants;
    // The field (of results_table) the rows are ordered by, equal values in page order;
    // empty: page order.
    QString order_field;
    bool descending = false;
};

class ResultsStore {
public:
    explicit ResultsStore(Database& db) : db_(db) {}

    // Empties the table and stores the rows in page order, each found on search_day (days
    // since 30 December 1899), all or none: inside the caller's write transaction, or in
    // one of its own. An empty text is stored as NULL. The rows' history-low marks are
    // kept for rows(); a caller whose transaction is rolled back after this calls
    // rolled_back(), so the rows of the page before come back with their marks.
    void replace(const QVector<ResultRow>& rows, qint64 search_day);
    void rolled_back();
    // Empties the table in one statement, without reading its rows.
    void clear();
    // Throws StoreError at once when the table could not be written now (another program
    // holds hhmd.dat's write lock): a search is refused at the click, before anything is
    // asked or emptied. Writes nothing.
    void check_writable();

    // The stored rows the selection asks for, with their history-low marks. Throws
    // StoreError for an order field the table does not have.
    QVector<ResultRow> rows(const ResultsSelection& selection = {}) const;

    // Marks the offer's rows as added to the favourites ("已收藏") or not ("点击收藏").
    void set_favourite(qint64 offer_number, bool favourite);

private:
    Database& db_;
    QSet<qint64> history_lows_;   // offer numbers of the page stored last
    QSet<qint64> earlier_lows_;   // those of the page before, until its replacement commits
    // Deletes every row; the freed pages are not zeroed one by one (see the definition).
    void delete_all_rows();
};

// What the favourite field holds: an invitation to add the offer, or that it was added.
inline QString favourite_invitation() { return QStringLiteral("点击收藏"); }
inline QString favourite_added() { return QStringLiteral("已收藏"); }

} // namespace hh
