#include "listing_view.h"

#include "alert_settings_dialog.h"
#include "price_cells.h"
#include "row_menu.h"
#include "target_price_dialog.h"
#include "view_frame.h"

#include "history/price_chart_window.h"
#include "platform/guarded.h"
#include "platform/thumb_cache.h"
#include "settings/session.h"
#include "store/favourites_table.h"
#include "store/query.h"
#include "views/data_grid.h"
#include "views/favourites_actions.h"
#include "views/favourites_model.h"
#include "views/grid_actions.h"
#include "watch/target_prices.h"

#include <QFrame>
#include <QHelpEvent>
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

ListingView::ListingView(QWidget& window, Query& favourites, const GridContext& context, const ThumbCache& cache,
                         Alerts alerts)
    : QObject(&window), window_(window), favourites_(favourites), context_(context), alerts_(std::move(alerts))
{
    setObjectName("listing_view_controller");
    frame_ = view_frame::panel(&window, "listing_view");
    grid_ = new DataGrid(DataGrid::Kind::Favourites, frame_);
    grid_->setObjectName("favourites_grid");
    auto* view_layout = new QVBoxLayout(frame_);
    view_layout->setContentsMargins(0, 0, 0, 0);
    view_layout->addWidget(grid_);
    frame_->hide();
    model_ = new FavouritesModel(favourites, this);
    model_->setObjectName("favourites_model");
    model_->set_cache(cache);
    grid_->setModel(model_);
    actions_ = new FavouritesActions(*grid_, favourites, [&window] { return window.frameGeometry().height(); },
                                     context, this);
    wire();
}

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
                               favourites_.text_at(row, favourites_table::favourite_id),
                               favourites_.text_at(row, favourites_table::product_name));
        }, !menu.key().isEmpty());
    }
    menu.add_separator();
    menu.add_export(window_, [this] {
        return context_.session.view_mode == ViewMode::PriceDrops ? QStringLiteral("商品降价通知")
                                                                   : QStringLiteral("商品收藏夹");
    }, context_.ui);
    menu.popup();
}

void ListingView::open_price_history(int row)
{
    if (row < 0 || row >= favourites_.record_count())
        return;
    // The listing names the service's offer under a field of its own.
    const QString offer = favourites_.text_at(row, favourites_table::offer_id).trimmed();
    if (offer.isEmpty())
        return;
    PriceChartWindow::open(&window_, context_.settings, offer, favourites_.text_at(row, favourites_table::product_name));
}

bool ListingView::show_target_price_tip(const QHelpEvent& help)
{
    const QModelIndex index = grid_->indexAt(help.pos());
    if (!index.isValid() || index.row() >= favourites_.record_count() ||
        grid_->field_of(index.column()).compare(favourites_table::current_price, Qt::CaseInsensitive) != 0)
        return false;
    const QString id = favourites_.text_at(index.row(), favourites_table::favourite_id);
    if (id.isEmpty())
        return false;
    const QString target =
        target_price_tip(alerts_.targets().get(id), favourites_.text_at(index.row(), favourites_table::current_price));
    // Without a target the grid shows the cell's own tip; with one, both.
    if (target.isEmpty())
        return false;
    const QString since_stored = index.data(Qt::ToolTipRole).toString();
    const QString tip = since_stored.isEmpty() ? target : target + u'\n' + since_stored;
    QToolTip::showText(help.globalPos(), tip, grid_->viewport(), grid_->visualRect(index));
    return true;
}

} // namespace hh
