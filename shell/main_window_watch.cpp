// The main window's price-drop watch: made once the database and settings are there,
// started once the account is known; a clicked notice brings the window up on the
// price-drop view, and its actions open the product page or its price history.
#include "main_window.h"

#include "history/price_chart_window.h"
#include "platform/browser_launcher.h"
#include "platform/guarded.h"
#include "watch/price_watch.h"

namespace hh {

void MainWindow::create_price_watch()
{
    // Without a watch interval nothing talks to the desktop's session bus at all.
    if (settings_.watch_minutes() <= 0)
        return;
    price_watch_ = new PriceWatch(*database_, settings_, session_, this);
    price_watch_->setObjectName("price_watch");
    connect(price_watch_, &PriceWatch::show_price_drops_requested, this,
            guarded_slot([this] { on_price_drop_notice_clicked(); }));
    connect(price_watch_, &PriceWatch::open_product_requested, this,
            guarded_slot([this](const QString& link) { browser_->open(link); }));
    connect(price_watch_, &PriceWatch::price_history_requested, this,
            guarded_slot([this](const QString& offer, const QString& name) {
                PriceChartWindow::open(this, settings_, offer, name);
            }));
}

void MainWindow::start_price_watch()
{
    if (!price_watch_ || price_watch_started_ || session_.acct_user.isEmpty())
        return;
    price_watch_started_ = true;
    price_watch_->start();
}

void MainWindow::restart_price_watch()
{
    if (!database_)
        return;
    if (price_watch_) {
        price_watch_->stop();
        price_watch_->deleteLater();
        price_watch_ = nullptr;
    }
    price_watch_started_ = false;
    create_price_watch();
    start_price_watch();
}

void MainWindow::on_price_drop_notice_clicked()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    show_listing(true);
}

} // namespace hh
