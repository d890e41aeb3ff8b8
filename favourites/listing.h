#pragma once
// The favourites and price-drop listing: empties table scnr before the page is asked
// for, then reads the page's favourites into it with their thumbnails, reporting
// progress and the count.
#include <QString>
#include <QStringList>
#include <array>

namespace hh {

class HttpClient;
class PageText;
class Query;
class SettingsRow;
class ThumbCache;
class UiPort;
struct Session;

struct ListingResult {
    bool recognised = false;       // the page looked like a favourites page
    bool colour_columns = false;   // the listing ended with a count: the grid's columns turn blue
};

class Listing {
public:
    Listing(Session& session, UiPort& ui, Query& ADOQuery3, Query& qry3, SettingsRow& settings_row,
            HttpClient& IdHTTP, const ThumbCache& cache);

    // Before the page is requested: the waiting text at 0, scnr emptied (qry3 carries
    // the delete) and ADOQuery3 reopened, so the grid is empty.
    void begin(bool price_drops);

    // Reads a completed favourites (or, with price_drops, price-drop) page.
    // from_server: false when the holder made the page itself.
    ListingResult read(const PageText& Memo1, bool from_server, bool price_drops);

    // Rows stored by the last read and thumbnails that could not be fetched by it.
    int rows_read() const { return rows_read_; }
    int failed_thumbnails() const { return failed_thumbnails_; }

private:
    // Stores the favourite whose row starts on line j; returns its twelve values.
    std::array<QString, 12> store_row(const QStringList& lines, int j);

    Session& session_;
    UiPort& ui_;
    Query& ADOQuery3_;
    Query& qry3_;
    SettingsRow& settings_row_;
    HttpClient& IdHTTP_;
    const ThumbCache& cache_;
    int rows_read_ = 0;
    int failed_thumbnails_ = 0;
};

} // namespace hh
