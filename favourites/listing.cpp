#include "listing.h"

#include "platform/cell_text.h"
#include "platform/page_price.h"
#include "platform/ui_port.h"
#include "settings/session.h"
#include "store/database.h"
#include "store/favourites_table.h"
#include "store/pending_row.h"
#include "store/transaction.h"
#include "store/query.h"

#include <array>

namespace hh {
namespace {

namespace field = favourites_table;

// The field of each of a favourite's twelve cells, in page order from the line after
// the row start.
const std::array<QLatin1String, 12> kCellFields = {
    field::favourite_id, field::user,          field::offer_id,          field::product_code,
    field::product_name, field::thumbnail_url, field::large_picture_url, field::stored_time,
    field::stored_price, field::current_price, field::product_link,      field::merchant,
};
constexpr int kProductCodeCell = 4;
constexpr int kProductNameCell = 5;
constexpr int kThumbnailCell = 6;
constexpr int kStoredPriceCell = 9;
constexpr int kCurrentPriceCell = 10;
constexpr int kLinkCell = 11;
constexpr int kMerchantCell = 12;
constexpr int kLowestCell = 13;    // newer pages only
constexpr int kHighestCell = 14;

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
        if (row.line(n).contains(QLatin1String("</TR>")))
            return {};
    if (!row.line(offset).startsWith(QLatin1String("<TD")))
        return {};
    return row.text(offset).trimmed();
}

} // namespace

Listing::Listing(Session& session, UiPort& ui, Query& favourites_query, SettingsRow& settings_row,
                 const Clock& clock)
    : PageReader(session, ui, settings_row), favourites_query_(favourites_query), clock_(clock)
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
    try {
        WriteTransaction transaction(favourites_query_.database());
        favourites_query_.database().exec(field::delete_all());
        favourites_query_.close();
        favourites_query_.open();
        const QVariant day = today_number(clock_);
        for (const auto& cells : rows_) {
            PendingRow stored(favourites_query_, PendingRow::Append);
            stored.set(field::fetch_day, day);
            stored.set(field::delete_text, QStringLiteral("删除收藏"));
            stored.set(field::comparison_text, QStringLiteral("精准比价"));
            for (int c = 0; c < 12; ++c)
                stored.set_text(kCellFields[c], cells[c]);
            stored.post();
        }
        transaction.commit();
    } catch (...) {
        // The transaction rolled back to the last list; the grid shows that again.
        favourites_query_.close();
        favourites_query_.open();
        throw;
    }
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
    unreadable_read_ = 0;

    const QStringList lines = first_pass(page);
    if (row_starts_ >= 2 && recognised_)
        read_rows(lines);
    // Only a page read in full replaces the list; anything else keeps the last one.
    if (recognised_ && !refused_) {
        replace_favourites();
        for (const auto& cells : rows_)
            if (!cells[kProductCodeCell - 1].isEmpty())
                thumbnails_.push_back({cells[kProductCodeCell - 1], cells[kThumbnailCell - 1]});
        price_ranges_ = std::move(ranges_read_);
    }
    rows_.clear();
    ranges_read_.clear();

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
    favourites_query_.first();
    show_count(price_drops ? QStringLiteral("您收藏的商品共有降价通知:") : QStringLiteral("您收藏的商品共有:"),
               favourites_query_.record_count(), unreadable_read_);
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
    std::array<QString, 12> cells;
    for (int c = 1; c <= 12; ++c)
        cells[c - 1] = c == kLinkCell ? product_link(row.markup(c)) : row.text(c);
    // A price that cannot be read is stored as none, so nothing shows it or reckons with it.
    bool unreadable = false;
    for (const int c : {kStoredPriceCell, kCurrentPriceCell}) {
        QString& price = cells[c - 1];
        price = price.trimmed();
        if (!price.isEmpty() && !readable_price(price)) {
            price.clear();
            unreadable = true;
        }
    }
    if (unreadable)
        ++unreadable_read_;
    rows_ << cells;
    const PriceRange range{cell_in_row(row, kLowestCell), cell_in_row(row, kHighestCell)};
    if (!range.lowest.isEmpty() || !range.highest.isEmpty())
        ranges_read_.insert(cells[0], range);

    ++rows_read_;
    show_row_progress(price_drops_ ? QStringLiteral("正在获取商品降价通知") : QStringLiteral("正在获取商品收藏夹数据"),
                      cells[kMerchantCell - 1], cells[kProductNameCell - 1], (rows_read_ * 100) / row_starts_ + 10);
}

} // namespace hh
