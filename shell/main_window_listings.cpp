// The main window's favourites and price-drop views, the account request, and the
// pages that complete in hidden pages: the version page and the listings.
#include "main_window.h"

#include "listing_view.h"

#include "favourites/listing.h"
#include "favourites/hidden_page.h"
#include "platform/http_client.h"
#include "platform/page_holder.h"
#include "search/thumb_fetcher.h"
#include "settings/http_options.h"
#include "settings/service_address.h"
#include "settings/settings_row.h"
#include "views/favourites_model.h"

#include <QTimer>

namespace hh {

void MainWindow::request_account()
{
    asking_for_account_ = true;
    account_page_->text().clear();
    account_page_->navigate(address::random_user(settings_.service_host()));
}

void MainWindow::on_account_page_complete(bool from_server)
{
    asking_for_account_ = false;
    settings_row_->read_account_page(account_page_->text(), from_server);
    // The watch waits for the account; without one it is asked for again at the next need.
    start_price_watch();
    if (!listing_awaiting_account_)
        return;
    const bool price_drops = *listing_awaiting_account_;
    listing_awaiting_account_.reset();
    // The user may have left the view meanwhile; then nothing is listed.
    if (session_.view_mode != (price_drops ? ViewMode::PriceDrops : ViewMode::Favourites))
        return;
    if (session_.acct_user.isEmpty() || session_.acct_pass.isEmpty()) {
        progress_hide();
        // A busy or refusing service says so; only an unknown cause is put down to the network.
        const QString failure = account_page_->text().failure();
        notice(failure.isEmpty() ? QStringLiteral("还没有账户：向服务申请账户没有成功，请检查网络连接后再试。")
                                 : QStringLiteral("还没有账户：向服务申请账户没有成功。") + failure);
        return;
    }
    show_listing(price_drops);
}

void MainWindow::request_version_page()
{
    auto* page = new HiddenPage(*this, HiddenPage::Kind::VersionPage, page_http_options(settings_), this);
    page->text().clear();
    page->loader().navigate(address::version_page(settings_.version_host(), session_.ver_text));
}

void MainWindow::on_favourites_clicked()
{
    show_listing(false);
}

void MainWindow::on_price_drops_clicked()
{
    show_listing(true);
}

void MainWindow::show_listing(bool price_drops)
{
    session_.view_mode = price_drops ? ViewMode::PriceDrops : ViewMode::Favourites;
    show_view(View::Listing);
    enable_view_buttons(true, price_drops, !price_drops);
    set_status(price_drops ? QStringLiteral("当前操作: 商品降价通知") : QStringLiteral("当前操作: 商品收藏夹"));
    // A newer listing cancels every earlier one: its page is never read, and the
    // thumbnails of the list on screen are no longer wanted.
    if (current_listing_)
        current_listing_->release();
    drop_listing_thumbnails();
    listing_reader_->begin(price_drops);
    // Without an account the request would name nobody: the account is asked for
    // first (again, when start-up could not get one) and the listing follows it.
    if (session_.acct_user.isEmpty() || session_.acct_pass.isEmpty()) {
        listing_awaiting_account_ = price_drops;
        if (!asking_for_account_)
            request_account();
        return;
    }
    auto* page = new HiddenPage(*this, price_drops ? HiddenPage::Kind::PriceDrops : HiddenPage::Kind::Favourites,
                                page_http_options(settings_), this);
    current_listing_ = page;
    page->text().clear();
    page->loader().navigate(
        address::my_favourites(settings_.service_host(), session_.acct_user, session_.acct_pass, price_drops));
}

void MainWindow::start_listing_thumbnail_fetch(QVector<ThumbJob> jobs)
{
    if (!listing_fetchers_)
        listing_fetchers_ = std::make_unique<FetcherPool>();
    // Only the list on screen is wanted; an earlier one's fetch ends at its next step.
    drop_listing_thumbnails();
    listing_view().model().set_thumbnails_loading(!jobs.isEmpty());
    if (jobs.isEmpty())
        return;
    listing_fetchers_->start(std::move(jobs), picture_http_options(settings_), cache_);
    thumbnail_repaint_timer_->start();
}

void MainWindow::drop_listing_thumbnails()
{
    if (listing_fetchers_)
        listing_fetchers_->stop_all(std::chrono::milliseconds(0));
    // Nothing is on its way any more: a cell without its picture says no "加载中…".
    if (listing_view_)
        listing_view_->model().set_thumbnails_loading(false);
}

void MainWindow::read_version_page(HiddenPage& page, bool from_server)
{
    settings_row_->read_version_page(page.text(), from_server);
}

void MainWindow::read_listing_page(HiddenPage& page, bool from_server)
{
    // Only the newest listing is read, and only in its own view.
    const bool price_drops = page.kind() == HiddenPage::Kind::PriceDrops;
    if (&page != current_listing_.data() ||
        session_.view_mode != (price_drops ? ViewMode::PriceDrops : ViewMode::Favourites))
        return;
    const ListingResult result = listing_reader_->read(page.text(), from_server, price_drops);
    FavouritesModel& model = listing_view().model();
    model.set_price_ranges(listing_reader_->price_ranges());
    model.set_out_of_stock(listing_reader_->out_of_stock());
    if (result.colour_columns)
        model.set_column_colours();
    // The thumbnails come in the background; the grid repaints as they land.
    if (result.recognised) {
        if (picture_folder_ready())
            start_listing_thumbnail_fetch(listing_reader_->thumbnails());
        report_picture_folder();
    }
}

} // namespace hh
