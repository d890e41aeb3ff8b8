#include "result_ingestion.h"

#include "platform/idle_release.h"
#include "platform/cell_text.h"
#include "platform/page_price.h"
#include "platform/ui_port.h"
#include "search/ratings.h"
#include "search/search_request.h"
#include "store/database.h"
#include "store/picture_index_store.h"
#include "store/results_store.h"
#include "store/transaction.h"
#include "store/word_history.h"

#include <utility>

namespace hh {
namespace {

// Page lines after a row start, one cell each.
enum ResultCell {
    OfferNumberCell = 1,
    ProductCodeCell,
    ProductNameCell,
    ThumbnailCell,
    LargePictureCell,
    PopularityCell,
    PriceCell,
    LinkCell,
    MerchantCell,
    ExtraTextCell,
    OfferTextCell,
    FavouriteLine = 13,
    HistoryLowCell,   // newer pages only: "历史低价" or a blank
};

// The first thumbnails of a new word go to the fetcher ahead of the rest, so the top of
// the grid fills first.
constexpr int kFirstThumbnails = 12;

} // namespace

ResultIngestion::ResultIngestion(Session& session, UiPort& ui, Database& db, ResultsStore& results,
                                 SettingsRow& settings_row, const Clock& clock)
    : PageReader(session, ui, settings_row), db_(db), results_(results), clock_(clock)
{
}

void ResultIngestion::read(const PageText& page, bool /*from_server*/, const SearchRequest& request)
{
    request_ = request;
    empty_cells_ = 0;
    unreadable_prices_ = 0;
    // The rows of the page before may be a thousand: they are freed while the loop waits.
    if (!rows_.isEmpty())
        release_when_idle(std::exchange(rows_, {}));
    first_thumbnails_.clear();
    ui_.progress_show(QStringLiteral("正在进行智能比价搜索，请稍后...... "), 20);
    const QStringList lines = first_pass(page);
    count_search(db_, request_.word);
    if (empty_cells_ > 1)
        read_rows(lines);
    store_rows();

    end_progress(QStringLiteral("智能比价搜索结束 "));
    show_count(QStringLiteral("本次搜索结果有:"), int(rows_.size()), unreadable_prices_);
    if (rows_.isEmpty())
        warn_no_connection();
}

void ResultIngestion::store_rows()
{
    WriteTransaction transaction(db_);
    try {
        // The rows of the search before go in the same transaction, in one statement.
        results_.replace(rows_, today_number(clock_));
        // A word searched before has its index rows already.
        if (!request_.word_indexed)
            PictureIndexStore(db_).add(request_.word, rows_);
        transaction.commit();
    } catch (...) {
        // Half a page is never kept: the tables go back to before the page, which the
        // transaction emptied, so the rows of the search before are still stored.
        transaction.rollback();
        results_.rolled_back();
        rows_.clear();
        unreadable_prices_ = 0;
        first_thumbnails_.clear();
        throw;
    }
}

void ResultIngestion::scan_line(const QString& line)
{
    if (line.contains(QLatin1String("<TD></TD>")))
        ++empty_cells_;
}

void ResultIngestion::read_row(const PageRow& cells)
{
    // A row without an offer number is no result row; the page's other rows still are.
    const std::optional<qint64> offer_number = whole_number(cells.text(OfferNumberCell));
    if (!offer_number)
        return;
    ResultRow row;
    row.offer_number = *offer_number;
    row.product_code = cells.text(ProductCodeCell);
    row.product_name = cells.text(ProductNameCell);
    row.thumbnail_url = cells.text(ThumbnailCell);
    row.large_picture_url = cells.text(LargePictureCell);
    row.merchant = cells.text(MerchantCell);
    row.favourite = cells.line(FavouriteLine).contains(QLatin1String("Yes"));
    // A popularity that is no whole number is stored as no popularity at all.
    const QString popularity_text = cells.text(PopularityCell);
    if (const std::optional<qint64> popularity = whole_number(popularity_text)) {
        row.popularity = popularity_text;
        row.trust_label = trust_label(*popularity, row.merchant, row.product_name);
        row.star_rating = star_rating(*popularity, row.merchant, row.product_name);
    }
    // The row is kept without its price rather than with a price made up of whatever
    // the cell held.
    const QString price = cells.text(PriceCell).trimmed();
    if (readable_price(price))
        row.price = price;
    else if (!price.isEmpty())
        ++unreadable_prices_;
    row.product_link = product_link(cells.markup(LinkCell));
    row.extra_text = cells.text(ExtraTextCell);
    row.offer_text = cells.text(OfferTextCell);
    row.history_low = cells.text(HistoryLowCell).trimmed() == QStringLiteral("历史低价");
    rows_.push_back(row);

    const int rows_read = int(rows_.size());
    show_row_progress(QStringLiteral("正在进行智能比价搜索"), row.merchant, row.product_name,
                      20 + (rows_read * 100) / empty_cells_);
    // A word searched before has its thumbnails already.
    if (!request_.word_indexed && rows_read <= kFirstThumbnails)
        first_thumbnails_.push_back({row.product_code, row.thumbnail_url});
}

} // namespace hh
