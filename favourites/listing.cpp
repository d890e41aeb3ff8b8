#include "listing.h"

#include "platform/cell_text.h"
#include "platform/page_price.h"
#include "platform/ui_port.h"
#include "settings/session.h"
#include "store/favourites_store.h"

namespace hh {
namespace {

// A favourite's cells, counted from the line after the row start: the twelve of every
// page, in the order of FavouriteRow's fields, then those of newer pages.
constexpr int kLinkCell = 11;
constexpr int kLowestCell = 13;    // newer pages only
constexpr int kHighestCell = 14;
constexpr int kAvailabilityCell = 15;   // newer pages only

bool is_header_line(const QString& line)
{
    return line.contains(QStringLiteral("序列"));
}

// How the service answers a listing for a name it knows with another password.
bool is_refusal_line(const QString& line)
{
    return line.contains(QStringLiteral("账户验证失败"));
}

// A cell after the twelve, only while the row goes on: an older page ends the row with
// its 12th cell, and the lines after it belong to the next row or to no row at all.
QString cell_in_row(const PageRow& row, int offset)
{
    for (int n = 1; n < offset; ++n)
        if (row.line(n).contains(QLatin1String("</TR>")) || (n > 1 && row.line(n).contains(QLatin1String("<TR>"))))
            return {};
    if (!row.line(offset).startsWith(QLatin1String("<TD")))
        return {};
    return row.text(offset).trimmed();
}

} // namespace

Listing::Listing(Session& session, UiPort& ui, FavouritesStore& favourites, SettingsRow& settings_row,
                 const Clock& clock)
    : PageReader(session, ui, settings_row), favourites_(favourites), clock_(clock)
{
}

void Listing::begin(bool price_drops)
{
    ui_.progress_show(price_drops ? QStringLiteral("正在获取商品降价通知，请稍后...... ")
                                  : QStringLiteral("正在获取商品收藏夹数据，请稍后...... "),
                      0);
}

void Listing::replace_favourites()
{
    favourites_.replace(rows_, today_number(clock_));
    // As the grid shows it: the table's order, and its values as stored (a price as a number).
    list_ = favourites_.rows();
}

ListingResult Listing::read(const PageText& page, bool from_server, bool price_drops)
{
    from_server_ = from_server;
    price_drops_ = price_drops;
    recognised_ = false;
    refused_ = false;
    row_starts_ = 0;
    rows_read_ = 0;
    rows_.clear();
    thumbnails_.clear();
    ranges_read_.clear();
    out_of_stock_read_.clear();
    unreadable_read_ = 0;

    const QStringList lines = first_pass(page);
    if (row_starts_ >= 2 && recognised_)
        read_rows(lines);
    // Only a page read in full replaces the list; anything else keeps the last one.
    if (recognised_ && !refused_) {
        replace_favourites();
        for (const FavouriteRow& row : rows_)
            if (!row.product_code.isEmpty())
                thumbnails_.push_back({row.product_code, row.thumbnail_url});
        price_ranges_ = std::move(ranges_read_);
        out_of_stock_ = std::move(out_of_stock_read_);
    }
    rows_.clear();
    ranges_read_.clear();
    out_of_stock_read_.clear();

    ListingResult result;
    result.recognised = recognised_ && !refused_;
    result.refused = refused_;
    end_progress(price_drops ? QStringLiteral("获取商品降价通知结束 ") : QStringLiteral("获取商品收藏夹数据结束 "));
    if (refused_) {
        ui_.notice(QStringLiteral("服务拒绝了本机的账户（用户名或密码不正确），无法获取收藏。"));
        return result;
    }
    if (!recognised_) {
        warn_no_connection();
        return result;
    }
    show_count(price_drops ? QStringLiteral("您收藏的商品共有降价通知:") : QStringLiteral("您收藏的商品共有:"),
               int(list_.size()), unreadable_read_);
    result.colour_columns = true;
    return result;
}

void Listing::scan_line(const QString& line)
{
    // An empty user name would match every line, and our own error page carries the
    // address with the user name in it: neither makes a favourites page.
    if (from_server_ &&
        (is_header_line(line) || (!session_.acct_user.isEmpty() && line.contains(session_.acct_user))))
        recognised_ = true;
    if (from_server_ && is_refusal_line(line))
        refused_ = true;
    if (starts_row(line))
        ++row_starts_;
}

void Listing::read_row(const PageRow& row)
{
    // The header row names the columns; it holds no favourite.
    if (is_header_line(row.line(1)))
        return;
    FavouriteRow read;
    QString* cells[12] = {&read.favourite_id,  &read.user,          &read.offer_id,          &read.product_code,
                          &read.product_name,  &read.thumbnail_url, &read.large_picture_url, &read.stored_time,
                          &read.stored_price,  &read.current_price, &read.product_link,      &read.merchant};
    for (int c = 1; c <= 12; ++c)
        *cells[c - 1] = c == kLinkCell ? product_link(row.markup(c)) : row.text(c);
    // A price that cannot be read is stored as none, so nothing shows it or reckons with it.
    bool unreadable = false;
    for (QString* price : {&read.stored_price, &read.current_price}) {
        *price = price->trimmed();
        if (!price->isEmpty() && !readable_price(*price)) {
            price->clear();
            unreadable = true;
        }
    }
    if (unreadable)
        ++unreadable_read_;
    const PriceRange range{cell_in_row(row, kLowestCell), cell_in_row(row, kHighestCell)};
    if (!range.lowest.isEmpty() || !range.highest.isEmpty())
        ranges_read_.insert(read.favourite_id, range);
    if (cell_in_row(row, kAvailabilityCell).toLower() == QLatin1String("out_of_stock"))
        out_of_stock_read_.insert(read.favourite_id);

    ++rows_read_;
    show_row_progress(price_drops_ ? QStringLiteral("正在获取商品降价通知") : QStringLiteral("正在获取商品收藏夹数据"),
                      read.merchant, read.product_name, (rows_read_ * 100) / row_starts_ + 10);
    rows_ << std::move(read);
}

} // namespace hh
