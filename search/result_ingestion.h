#pragma once
// Reads a completed search result page into table cxnr: counts the word, stores every
// row with its rating, label and favourite state, extends the picture index of a new
// word and lists its first twelve thumbnails for the background fetcher, and reports
// progress and the count. The rows of one page are stored in one transaction.
#include "platform/clock.h"
#include "search/search_request.h"
#include "search/thumb_fetcher.h"
#include "settings/page_reader.h"
#include "store/result_row.h"

#include <QVector>
#include <QSet>

namespace hh {

class Query;

class ResultIngestion : public PageReader {
public:
    // picture_index_query is open on the picture index of the word searched. The rows of table cxnr are replaced by the page's, in the
    // page's transaction; results_query is opened on them.
    // clock: the day a row was found on is the search's day by it.
    ResultIngestion(Session& session, UiPort& ui, Query& results_query, Query& picture_index_query,
                    SettingsRow& settings_row, const Clock& clock = system_clock());

    // Reads the page `request` asked for, completed in the search view. from_server: false
    // when the loader made the page itself. Column colours and the background fetch are
    // left to the caller.
    void read(const PageText& page, bool from_server, const SearchRequest& request);

    // The thumbnails of the first twelve rows of a new word, in page order: the caller
    // hands them to the background fetcher ahead of the rest. Empty for a word searched
    // before.
    const QVector<ThumbJob>& first_thumbnails() const { return first_thumbnails_; }
    // The offers (by offer number) of the last page read whose row carried the service's
    // "历史低价" cell: their price is the lowest of their recent history. Only kept in
    // memory; table cxnr has no field for it, and pages without the cell mark none.
    const QSet<QString>& history_lows() const { return history_lows_; }

private:
    void scan_line(const QString& line) override;
    void read_row(const PageRow& row) override;
    // The rows read replace table cxnr's (and a new word's join the picture index) in one
    // transaction; the results query then holds them in page order.
    void store_rows();

    Query& results_query_;
    Query& picture_index_query_;
    const Clock& clock_;
    SearchRequest request_;   // of the page being read
    // The page's empty cells: the progress runs over them, and a page with fewer than
    // two holds no result rows.
    int empty_cells_ = 0;
    int unreadable_prices_ = 0;   // rows stored without a price
    QVector<ResultRow> rows_;     // of the page being read, in page order
    QVector<ThumbJob> first_thumbnails_;
    QSet<QString> history_lows_;
};

} // namespace hh
