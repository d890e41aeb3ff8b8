#pragma once
// The favourites and price-drop listing: reads the page's favourites, reporting progress
// and the count, and only then replaces table scnr with them in one transaction. A page
// that is not a favourites page leaves the last list. Their thumbnails are listed for the
// background fetcher; none is fetched here.
#include "platform/clock.h"
#include "platform/price_text.h"
#include "platform/thumb_cache.h"
#include "settings/page_reader.h"

#include <QHash>
#include <QVector>
#include <array>

namespace hh {

class Query;

struct ListingResult {
    bool recognised = false;       // the page looked like a favourites page
    bool refused = false;          // the service refused the account
    bool colour_columns = false;   // the listing ended with a count: the grid's columns turn blue
};

class Listing : public PageReader {
public:
    // favourites_query is open on table scnr. clock: the day a list was fetched on is read
    // from it.
    Listing(Session& session, UiPort& ui, Query& favourites_query, SettingsRow& settings_row,
            const Clock& clock = system_clock());

    // Before the page is requested: the waiting text at 0. The last list stays in scnr
    // and on screen until a new one has been read in full.
    void begin(bool price_drops);

    // Reads a completed favourites (or, with price_drops, price-drop) page.
    // from_server: false when the loader made the page itself.
    ListingResult read(const PageText& page, bool from_server, bool price_drops);

    // The thumbnails of the list the last read stored, in page order, for the background
    // fetcher (which skips those already cached). Empty when the read kept the last list.
    const QVector<ThumbJob>& thumbnails() const { return thumbnails_; }

    // The lowest and highest price since each favourite was stored, by favourite id, for
    // the favourites in scnr: newer pages give them after the twelve cells. Kept here
    // only (scnr has no field for them) and replaced with the list, so a page that keeps
    // the last list keeps these too.
    const QHash<QString, PriceRange>& price_ranges() const { return price_ranges_; }

private:
    void scan_line(const QString& line) override;
    void read_row(const PageRow& row) override;
    // scnr emptied and filled with the rows read, all or nothing.
    void replace_favourites();

    Query& favourites_query_;
    const Clock& clock_;
    // The state of the read in progress.
    bool from_server_ = false;
    bool price_drops_ = false;
    bool recognised_ = false;
    bool refused_ = false;
    // Each row's twelve cells, in page order, until they replace the stored list.
    QVector<std::array<QString, 12>> rows_;
    QHash<QString, PriceRange> ranges_read_;
    int unreadable_read_ = 0;   // rows of the page without a readable price
    QHash<QString, PriceRange> price_ranges_;
    int row_starts_ = 0;
    int rows_read_ = 0;
    QVector<ThumbJob> thumbnails_;
};

} // namespace hh
