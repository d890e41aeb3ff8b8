#pragma once
// Reads a completed search result page into table cxnr: counts the word, stores every
// row with its rating, label and favourite state, fetches the first twelve thumbnails
// of a new word and extends its picture index, and reports progress and the count.
#include <QString>

namespace hh {

class HttpClient;
class PageText;
class Query;
class SettingsRow;
class ThumbCache;
class UiPort;
struct Session;

class ResultIngestion {
public:
    ResultIngestion(Session& session, UiPort& ui, Query& ADOQuery1, Query& ADOQuery2, Query& qry1,
                    SettingsRow& settings_row, HttpClient& IdHTTP, const ThumbCache& cache);

    // The reading of a page completed in the search view. ADOQuery1 is open on the
    // word table, ADOQuery2 on the emptied result table and qry1 on the picture index
    // of session.search_word. from_server: false when the holder made the page itself.
    // Column colours and the background fetch are left to the caller.
    void read(const PageText& mmo1, bool from_server);

    // Rows stored by the last read and thumbnails that could not be fetched by it.
    int rows_read() const { return rows_read_; }
    int failed_thumbnails() const { return failed_thumbnails_; }

private:
    void count_word();
    void read_row(const QStringList& lines, int L, int k, int& j);

    Session& session_;
    UiPort& ui_;
    Query& ADOQuery1_;
    Query& ADOQuery2_;
    Query& qry1_;
    SettingsRow& settings_row_;
    HttpClient& IdHTTP_;
    const ThumbCache& cache_;
    int rows_read_ = 0;
    int failed_thumbnails_ = 0;
};

} // namespace hh
