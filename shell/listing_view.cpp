#include "listing_view.h"
#include "thumbnail_fetch.h"

#include "alert_settings_dialog.h"
#include "picture_folder.h"
#include "price_cells.h"
#include "row_menu.h"
#include "target_price_dialog.h"
#include "view_frame.h"

#include "favourites/listing.h"
#include "history/price_chart_window.h"
#include "platform/guarded.h"
#include "platform/page_holder.h"
#include "platform/thumb_cache.h"
#include "platform/ui_port.h"
#include "search/thumb_fetcher.h"
#include "settings/app_settings.h"
#include "settings/http_options.h"
#include "settings/service_address.h"
#include "settings/session.h"
#include "store/favourites_store.h"
#include "store/favourites_table.h"
#include "views/data_grid.h"
#include "views/favourites_actions.h"
#include "views/favourites_model.h"
#include "views/grid_actions.h"
#include "watch/target_prices.h"

#include <QFrame>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace hh {
namespace {

// The stored and the current price, which open the price history.
bool is_price_field(const QString& field)
{
    for (QLatin1String price : {favourites_table::stored_price, favourites_table::current_price})
        if (field.compare(price, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

ListingView::ListingView(QWidget& window, Database& database, const GridContext& context, const ThumbCache& cache,
                         Alerts alerts, Needs needs)
    : QObject(&window), window_(window), favourites_(database), context_(context), cache_(cache),
      alerts_(std::move(alerts)), needs_(std::move(needs)),
      reader_(std::make_unique<Listing>(needs_.session, context.ui, favourites_, needs_.settings_row))
{
    setObjectName("listing_view_controller");
    frame_ = view_frame::panel(&window, "listing_view");
    grid_ = new DataGrid(DataGrid::Kind::Favourites, frame_);
    grid_->setObjectName("favourites_grid");
    auto* view_layout = new QVBoxLayout(frame_);
    view_layout->setContentsMargins(0, 0, 0, 0);
    view_layout->addWidget(grid_);
    frame_->hide();
    model_ = new FavouritesModel(this);
    model_->setObjectName("favourites_model");
    model_->set_cache(cache);
    grid_->setModel(model_);
    actions_ = new FavouritesActions(*grid_, *model_, favourites_, [&window] { return window.frameGeometry().height(); },
                                     context, this);
    // Nothing on its way any more: a cell without its picture says no "加载中…".
    thumbnails_ = new ThumbnailFetch(*grid_->viewport(), [this] { model_->set_thumbnails_loading(false); }, this);
    wire();
}

ListingView::~ListingView() = default;

void ListingView::wire()
{
    wire_price_cells(*grid_, *this, {is_price_field, [this](int row) { open_price_history(row); },
                                     [this](const QPoint& pos) { show_row_menu(pos); }});
    // Ahead of the grid's own tips, which only show texts that do not fit.
    grid_->viewport()->installEventFilter(this);
}

void ListingView::lay_out(int outer_width)
{
    const int ow = outer_width;
    const int widths[8] = {77, ow / 4 + 20, ow / 25, ow / 10, ow / 10, ow / 5, ow / 13, ow / 12};
    for (int c = 0; c < 8; ++c)
        grid_->setColumnWidth(c, widths[c]);
    grid_->viewport()->update();
}

// The listing

void ListingView::show_listing(bool price_drops)
{
    // The list fetched last, in an earlier run too, shows until a new one has been read.
    if (!stored_list_shown_) {
        model_->set_rows(favourites_.rows());
        stored_list_shown_ = true;
    }
    shown_ = price_drops ? Shown::PriceDrops : Shown::Favourites;
    actions_->set_shown(shown_);
    context_.ui.set_status(price_drops ? QStringLiteral("当前操作: 商品降价通知")
                                       : QStringLiteral("当前操作: 商品收藏夹"));
    // A newer listing cancels every earlier one: its page is never read, and the
    // thumbnails of the list on screen are no longer wanted.
    if (current_page_)
        current_page_->release();
    drop_thumbnails();
    reader_->begin(price_drops);
    // Without an account the request would name nobody: the account is asked for
    // first (again, when start-up could not get one) and the listing follows it.
    if (needs_.session.acct_user.isEmpty() || needs_.session.acct_pass.isEmpty()) {
        awaiting_account_ = price_drops;
        needs_.ask_for_account();
        return;
    }
    ask_for_page(price_drops);
}

void ListingView::ask_for_page(bool price_drops)
{
    auto* page = new HiddenPage(price_drops ? HiddenPage::Kind::PriceDrops : HiddenPage::Kind::Favourites,
                                [this](HiddenPage& done, bool from_server) { read_listing_page(done, from_server); },
                                page_http_options(context_.settings), this);
    current_page_ = page;
    page->text().clear();
    page->loader().navigate(address::my_favourites(context_.settings.service_host(), needs_.session.acct_user,
                                                   needs_.session.acct_pass, price_drops));
}

void ListingView::leave()
{
    shown_ = Shown::None;
    actions_->set_shown(shown_);
    drop_thumbnails();
}

void ListingView::account_answered(const QString& failure)
{
    if (!awaiting_account_)
        return;
    const bool price_drops = *awaiting_account_;
    awaiting_account_.reset();
    // The user may have left the list meanwhile; then nothing is listed.
    if (shown_ != (price_drops ? Shown::PriceDrops : Shown::Favourites))
        return;
    if (needs_.session.acct_user.isEmpty() || needs_.session.acct_pass.isEmpty()) {
        context_.ui.progress_hide();
        // A busy or refusing service says so; only an unknown cause is put down to the network.
        context_.ui.notice(failure.isEmpty()
                               ? QStringLiteral("还没有账户：向服务申请账户没有成功，请检查网络连接后再试。")
                               : QStringLiteral("还没有账户：向服务申请账户没有成功。") + failure);
        return;
    }
    show_listing(price_drops);
}

void ListingView::read_listing_page(HiddenPage& page, bool from_server)
{
    // Only the newest listing is read, and only while its list is shown.
    const bool price_drops = page.kind() == HiddenPage::Kind::PriceDrops;
    if (&page != current_page_.data() || shown_ != (price_drops ? Shown::PriceDrops : Shown::Favourites))
        return;
    const ListingResult result = reader_->read(page.text(), from_server, price_drops);
    // A page not read in full keeps the list shown.
    if (result.recognised)
        model_->set_rows(reader_->rows());
    model_->set_price_ranges(reader_->price_ranges());
    model_->set_out_of_stock(reader_->out_of_stock());
    if (result.colour_columns)
        model_->set_column_colours();
    // The thumbnails come in the background; the grid repaints as they land.
    if (result.recognised) {
        if (needs_.pictures.ready())
            start_thumbnail_fetch(reader_->thumbnails());
        needs_.pictures.report();
    }
}

// Thumbnails

void ListingView::start_thumbnail_fetch(QVector<ThumbJob> jobs)
{
    // Only the list on screen is wanted; an earlier one's fetch ends at its next step.
    drop_thumbnails();
    model_->set_thumbnails_loading(!jobs.isEmpty());
    if (jobs.isEmpty())
        return;
    thumbnails_->start(std::move(jobs), context_.settings, cache_);
}

void ListingView::drop_thumbnails()
{
    thumbnails_->stop();
    // Nothing is on its way any more: a cell without its picture says no "加载中…".
    model_->set_thumbnails_loading(false);
}

int ListingView::thumbnail_fetches_running() const
{
    return thumbnails_->running();
}

void ListingView::stop_thumbnails(std::chrono::milliseconds bound)
{
    thumbnails_->stop(bound);
}

bool ListingView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && watched == grid_->viewport()) {
        bool shown = false;
        guarded([&] { shown = show_target_price_tip(*static_cast<QHelpEvent*>(event)); });
        if (shown)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

void ListingView::show_row_menu(const QPoint& pos)
{
    RowMenu menu(*grid_, favourites_table::favourite_id, pos);
    if (menu.on_row()) {
        menu.add("open_product_action", QStringLiteral("打开商品页面"), [this](int row) { actions_->open_product_page(row); });
        menu.add("comparison_action", QStringLiteral("精准比价"), [this](int row) { actions_->open_comparison_page(row); });
        menu.add("delete_favourite_action", QStringLiteral("删除收藏"),
                 [this](int row) { actions_->delete_favourite(row); });
        menu.add_separator();
        menu.add_copy("copy_link_action", QStringLiteral("复制商品链接"), favourites_table::product_link,
                      QStringLiteral("商品链接已复制"), context_.ui);
        menu.add_copy("copy_name_action", QStringLiteral("复制商品名称"), favourites_table::product_name,
                      QStringLiteral("商品名称已复制"), context_.ui);
        menu.add("big_picture_action", QStringLiteral("查看大图"), [this](int row) { actions_->show_big_picture(row); },
                 !menu.text(favourites_table::large_picture_url).isEmpty());
        menu.add("price_history_action", QStringLiteral("价格走势…"), [this](int row) { open_price_history(row); });
        menu.add_separator();
        menu.add("alert_settings_action", QStringLiteral("提醒设置…"), [this](int row) {
            ask_alert_settings(&window_, context_.ui, alerts_.targets(), alerts_.rules(),
                               model_->row(row).favourite_id, model_->row(row).product_name);
        }, !menu.key().isEmpty());
    }
    menu.add_separator();
    menu.add_export(window_, [this] {
        return shown_ == Shown::PriceDrops ? QStringLiteral("商品降价通知") : QStringLiteral("商品收藏夹");
    }, context_.ui);
    menu.popup();
}

void ListingView::open_price_history(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    // The listing names the service's offer under a field of its own.
    const FavouriteRow& favourite = model_->row(row);
    const QString offer = favourite.offer_id.trimmed();
    if (offer.isEmpty())
        return;
    PriceChartWindow::open(&window_, context_.settings, offer, favourite.product_name);
}

bool ListingView::show_target_price_tip(const QHelpEvent& help)
{
    const QModelIndex index = grid_->indexAt(help.pos());
    if (!index.isValid() || index.row() >= model_->rowCount() ||
        grid_->field_of(index.column()).compare(favourites_table::current_price, Qt::CaseInsensitive) != 0)
        return false;
    const FavouriteRow& favourite = model_->row(index.row());
    if (favourite.favourite_id.isEmpty())
        return false;
    const QString target = target_price_tip(alerts_.targets().get(favourite.favourite_id), favourite.current_price);
    // Without a target the grid shows the cell's own tip; with one, both.
    if (target.isEmpty())
        return false;
    const QString since_stored = index.data(Qt::ToolTipRole).toString();
    const QString tip = since_stored.isEmpty() ? target : target + u'\n' + since_stored;
    QToolTip::showText(help.globalPos(), tip, grid_->viewport(), grid_->visualRect(index));
    return true;
}

} // namespace hh
