#pragma once
// Reads a completed search result page into typed rows (one offer a row, with its rating,
// label, favourite state and history-low mark): counts the word, hands the rows to the
// results table's owner and a new word's products to the picture index, both in one
// transaction, lists a new word's first twelve thumbnails for the background fetcher, and
// reports progress and the count.
#include "platform/clock.h"
#include "search/search_request.h"
#include "search/thumb_fetcher.h"
#include "settings/page_reader.h"
#include "store/result_row.h"

#include <QVector>

namespace hh {

class Database;
class ResultsStore;

class ResultIngestion : public PageReader {
public:
    // results: the owner of table cxnr, whose rows the page's replace. clock: the day a row
    // was found on is the search's day by it.
    ResultIngestion(Session& session, UiPort& ui, Database& db, ResultsStore& results, SettingsRow& settings_row,
                    const Clock& clock = system_clock());

    // Reads the page `request` asked for, completed in the search view. from_server: false
    // when the loader made the page itself. Column colours and the background fetch are
    // left to the caller.
    void read(const PageText& page, bool from_server, const SearchRequest& request);

    // The thumbnails of the first twelve rows of a new word, in page order: the caller
    // hands them to the background fetcher ahead of the rest. Empty for a word searched
    // before.
    const QVector<ThumbJob>& first_thumbnails() const { return first_thumbnails_; }
    // The rows of the last page read, in page order, as they were stored; none when the
    // page could not be stored.
    const QVector<ResultRow>& rows() const { return rows_; }

private:
    void scan_line(const QString& line) override;
    void read_row(const PageRow& row) override;
    // The rows read replace table cxnr's (and a new word's join the picture index) in one
    // transaction.
    void store_rows();

    Database& db_;
    ResultsStore& results_;
    const Clock& clock_;
    SearchRequest request_;   // of the page being read
    // The page's empty cells: the progress runs over them, and a page with fewer than
    // two holds no result rows.
    int empty_cells_ = 0;
    int unreadable_prices_ = 0;   // rows stored without a price
    QVector<ResultRow> rows_;     // of the page being read, in page order
    QVector<ThumbJob> first_thumbnails_;
};

} // namespace hh
