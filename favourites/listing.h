#pragma once
// The favourites and price-drop listing: empties table scnr before the page is asked
// for, then reads the page's favourites into it with their thumbnails, reporting
// progress and the count.
#include "settings/page_reader.h"

namespace hh {

class Query;

struct ListingResult {
    bool recognised = false;       // the page looked like a favourites page
    bool colour_columns = false;   // the listing ended with a count: the grid's columns turn blue
};

class Listing : public PageReader {
public:
    // favourites_query is open on table scnr; delete_carrier runs the statement that empties it.
    Listing(Session& session, UiPort& ui, Query& favourites_query, Query& delete_carrier,
            SettingsRow& settings_row, HttpClient& http, const ThumbCache& cache);

    // Before the page is requested: the waiting text at 0, scnr emptied and the
    // favourites query reopened, so the grid is empty.
    void begin(bool price_drops);

    // Reads a completed favourites (or, with price_drops, price-drop) page.
    // from_server: false when the loader made the page itself.
    ListingResult read(const PageText& page, bool from_server, bool price_drops);

private:
    void scan_line(const QString& line) override;
    void read_row(const PageRow& row) override;

    Query& favourites_query_;
    Query& delete_carrier_;
    // The state of the read in progress.
    bool from_server_ = false;
    bool price_drops_ = false;
    bool recognised_ = false;
    int row_starts_ = 0;
    int rows_stored_ = 0;
};

} // namespace hh
