// The main window's favourites and price-drop views, the account request, and the
// version page read in a hidden page. The listing view runs the listings themselves.
#include "main_window.h"

#include "listing_view.h"

#include "favourites/hidden_page.h"
#include "platform/http_client.h"
#include "platform/page_holder.h"
#include "settings/http_options.h"
#include "settings/service_address.h"
#include "settings/settings_row.h"

namespace hh {

void MainWindow::request_account()
{
    if (asking_for_account_)
        return;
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
    // A list clicked before there was an account follows it, if it is still shown.
    if (listing_view_)
        listing_view_->account_answered(account_page_->text().failure());
}

void MainWindow::request_version_page()
{
    auto* page = new HiddenPage(HiddenPage::Kind::VersionPage,
                                [this](HiddenPage& done, bool from_server) {
                                    settings_row_->read_version_page(done.text(), from_server);
                                },
                                page_http_options(settings_), this);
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
    show_view(price_drops ? View::PriceDrops : View::Favourites);
    enable_view_buttons(true, price_drops, !price_drops);
    listing_view().show_listing(price_drops);
}

} // namespace hh
