// The main window's favourites and price-drop views, and the pages that complete in
// hidden windows: the account request, the version page and the listings.
#include "main_window.h"

#include "favourites/listing.h"
#include "favourites/hidden_page.h"
#include "platform/http_client.h"
#include "platform/page_holder.h"
#include "settings/http_options.h"
#include "settings/service_address.h"
#include "settings/settings_row.h"
#include "views/favourites_model.h"

namespace hh {

void MainWindow::request_account()
{
    search_page_->text().clear();
    search_page_->navigate(address::random_user(settings_.service_host()));
}

HiddenPage* MainWindow::new_hidden_window()
{
    auto* window = new HiddenPage(*this, page_http_options(settings_), this);
    newest_hidden_window_ = window;
    return window;
}

void MainWindow::request_version_page()
{
    HiddenPage* window = new_hidden_window();
    window->text().clear();
    window->loader().navigate(address::version_page(settings_.version_host(), session_.ver_text));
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
    show_view(listing_view_);
    enable_view_buttons(true, price_drops, !price_drops);
    set_status(price_drops ? QStringLiteral("当前操作: 商品降价通知") : QStringLiteral("当前操作: 商品收藏夹"));
    HiddenPage* window = new_hidden_window();
    listing_reader_->begin(price_drops);
    window->text().clear();
    window->loader().navigate(
        address::my_favourites(settings_.service_host(), session_.acct_user, session_.acct_pass, price_drops));
}

void MainWindow::read_version_page(HiddenPage& form, bool from_server)
{
    settings_row_->read_version_page(form.text(), from_server);
}

bool MainWindow::run_listing(HiddenPage& form, bool from_server)
{
    const ListingResult result =
        listing_reader_->read(form.text(), from_server, session_.view_mode == ViewMode::PriceDrops);
    if (result.colour_columns)
        favourites_model_->set_column_colours();
    return result.recognised;
}

void MainWindow::close_newest_hidden_page()
{
    if (newest_hidden_window_)
        newest_hidden_window_->close();
}

} // namespace hh
