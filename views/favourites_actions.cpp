#include "favourites_actions.h"

#include "settings/settings_row.h"

#include "data_grid.h"
#include "preview_panel.h"

#include "platform/browser_launcher.h"
#include "platform/page_holder.h"
#include "settings/service_address.h"
#include "settings/app_settings.h"
#include "settings/session.h"
#include "store/query.h"

namespace hh {


FavouritesActions::FavouritesActions(DataGrid& DBGridEh2, Query& ADOQuery3, PreviewPanel& BigPanel,
                                     Session& session, const AppSettings& settings, UiPort& ui,
                                     BrowserLauncher& browser, HttpClient& IdHTTP, const ThumbCache& cache,
                                     PageHolder& wbwebb, std::function<int()> window_height, QObject* parent)
    : QObject(parent), grid_(DBGridEh2), rows_(ADOQuery3), preview_(BigPanel), session_(session),
      settings_(settings), ui_(ui), browser_(browser), http_(IdHTTP), cache_(cache), search_loader_(wbwebb),
      window_height_(std::move(window_height))
{
    connect(&grid_, &DataGrid::cell_clicked, this, &FavouritesActions::DBGridEh2CellClick);
    connect(&grid_, &DataGrid::mouse_moved, this, &FavouritesActions::DBGridEh2MouseMove);
}

void FavouritesActions::DBGridEh2CellClick(int row, const QString& field)
{
    if (row < 0 || row >= rows_.record_count())
        return;
    if (rows_.recno() != row + 1)
        rows_.move_to(row + 1);
    const QString f = field.toLower();
    if (f == QLatin1String("cpmc"))
        browser_.open(rows_.field_text("cplj"));
    else if (f == QLatin1String("jjcj"))
        browser_.open(address::comparison_page(settings_.service_host(), rows_.field_text("cpmc")));
    else if (f == QLatin1String("bz2"))
        delete_favourite();
    else if (f == QLatin1String("bz1"))
        show_big_picture();
}

void FavouritesActions::delete_favourite()
{
    const QString ufid = rows_.field_text("ufid");
    if (ufid.isEmpty())
        return;
    if (!ui_.confirm(QStringLiteral("确定删除当前选择的收藏商品吗？ ")))
        return;
    // The answer page is not read; the next list load shows what the service kept.
    search_loader_.navigate(
        address::delete_favourite(settings_.service_host(), session_.acct_user, session_.acct_pass, trim_controls(ufid)));
    rows_.delete_row();
    const int left = rows_.record_count();
    if (session_.view_mode == ViewMode::Favourites)
        ui_.set_status(QStringLiteral("您收藏的商品共有: %1 条记录").arg(left));
    else if (session_.view_mode == ViewMode::PriceDrops)
        ui_.set_status(QStringLiteral("您收藏的商品共有降价通知: %1 条记录").arg(left));
}

int FavouritesActions::preview_top(int pointer_y, int window_height)
{
    return window_height < pointer_y + 300 ? window_height - 370 : pointer_y - 30;
}

void FavouritesActions::show_big_picture()
{
    const QString dtp = rows_.field_text("dtp");
    if (dtp.isEmpty())
        return;
    BusyCursor busy;
    const QImage picture = load_big_picture(http_, cache_, rows_.field_text("cph"), dtp);
    preview_.show_at(picture, preview_top(last_y_, window_height_ ? window_height_() : 0));
}

void FavouritesActions::DBGridEh2MouseMove(int x, int y)
{
    last_y_ = y;
    const auto cell = grid_.cell_at(QPoint(x, y));
    if (cell.col < 1 || cell.row < 1)
        return;
    const QString f = grid_.field_of(cell.col).toLower();
    const bool hand = f == QLatin1String("cpmc") || f == QLatin1String("jjcj") || f == QLatin1String("bz2");
    grid_.viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (f != QLatin1String("bz1"))
        preview_.hide_preview();
}

} // namespace hh
