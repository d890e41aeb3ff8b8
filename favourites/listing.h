#pragma once
// The favourites and price-drop listing: reads the page's favourites into typed rows,
// reporting progress and the count, and only then replaces table scnr with them in one
// transaction (through its owner). A page that is not a favourites page leaves the last
// list. Their thumbnails are listed for the background fetcher; none is fetched here.
#include "platform/clock.h"
#include "platform/price_text.h"
#include "platform/thumb_cache.h"
#include "settings/page_reader.h"
#include "store/favourite_row.h"

#include <QHash>
#include <QSet>
#include <QVector>

namespace hh {

class FavouritesStore;

struct ListingResult {
    bool recognised = false;       // the page looked like a favourites page
    bool refused = false;          // the service refused the account
    bool colour_columns = false;   // the listing ended with a count: the grid's columns turn blue
};

class Listing : public PageReader {
public:
    // favourites: the owner of table scnr. clock: the day a list was fetched on is read
    // from it.
    Listing(Session& session, UiPort& ui, FavouritesStore& favourites, SettingsRow& settings_row,
            const Clock& clock = system_clock());

    // Before the page is requested: the waiting text at 0. The last list stays in scnr
    // and on screen until a new one has been read in full.
    void begin(bool price_drops);

    // Reads a completed favourites (or, with price_drops, price-drop) page.
    // from_server: false when the loader made the page itself.
    ListingResult read(const PageText& page, bool from_server, bool price_drops);

    // The list the last read stored, as table scnr gives it back in the order the grid
    // shows it; unchanged by a read that kept the last list (empty before the first read).
    const QVector<FavouriteRow>& rows() const { return list_; }

    // The thumbnails of the list the last read stored, in page order, for the background
    // fetcher (which skips those already cached). Empty when the read kept the last list.
    const QVector<ThumbJob>& thumbnails() const { return thumbnails_; }

    // The lowest and highest price since each favourite was stored, by favourite id, for
    // the favourites in scnr: newer pages give them after the twelve cells. Kept here
    // only (scnr has no field for them) and replaced with the list, so a page that keeps
    // the last list keeps these too.
    const QHash<QString, PriceRange>& price_ranges() const { return price_ranges_; }
    // The favourites (by id) whose offer the page says is out of stock ("out_of_stock" in
    // the cell after the 14th); kept and replaced as the price ranges are. Pages without
    // that cell list none.
    const QSet<QString>& out_of_stock() const { return out_of_stock_; }

private:
    void scan_line(const QString& line) override;
    void read_row(const PageRow& row) override;
    // scnr emptied and filled with the rows read, all or nothing.
    void replace_favourites();

    FavouritesStore& favourites_;
    const Clock& clock_;
    // The state of the read in progress.
    bool from_server_ = false;
    bool price_drops_ = false;
    bool recognised_ = false;
    bool refused_ = false;
    // The rows read, in page order, until they replace the stored list.
    QVector<FavouriteRow> rows_;
    QVector<FavouriteRow> list_;
    QHash<QString, PriceRange> ranges_read_;
    int unreadable_read_ = 0;   // rows of the page without a readable price
    QHash<QString, PriceRange> price_ranges_;
    QSet<QString> out_of_stock_read_;
    QSet<QString> out_of_stock_;
    int row_starts_ = 0;
    int rows_read_ = 0;
    QVector<ThumbJob> thumbnails_;
};

} // namespace hh
