#include "results_actions.h"

#include "preview_panel.h"
#include "query_table_model.h"

#include "platform/browser_launcher.h"
#include "platform/page_holder.h"
#include "search/merchant_filter.h"
#include "settings/service_address.h"
#include "platform/thumb_cache.h"
#include "settings/app_settings.h"
#include "settings/session.h"
#include "store/query.h"

namespace hh {
namespace {

const QString kNotYet = QStringLiteral("点击收藏");
const QString kAlready = QStringLiteral("已收藏");

} // namespace

QString favourite_added_text()
{
    return QStringLiteral("当前选择的商品点击收藏成功！");
}

QString favourite_refused_text()
{
    return QStringLiteral("当前选择的商品未能收藏，请检查网络连接后再试。");
}

ResultsActions::ResultsActions(DataGrid& DBGridEh1, Query& ADOQuery2, PreviewPanel& BigPanel, Session& session,
                               const AppSettings& settings, UiPort& ui, BrowserLauncher& browser, HttpClient& IdHTTP,
                               const ThumbCache& cache, PageHolder& WebBrowser1, QObject* parent)
    : QObject(parent), grid_(DBGridEh1), rows_(ADOQuery2), preview_(BigPanel), session_(session),
      settings_(settings), ui_(ui), browser_(browser), http_(IdHTTP), cache_(cache), favourite_loader_(WebBrowser1)
{
    connect(&grid_, &DataGrid::cell_clicked, this, &ResultsActions::DBGridEh1CellClick);
    connect(&grid_, &DataGrid::mouse_moved, this, &ResultsActions::DBGridEh1MouseMove);
    connect(&grid_, &DataGrid::title_btn_click, this, &ResultsActions::DBGridEh1TitleBtnClick);
    connect(&favourite_loader_, &PageHolder::document_complete, this, &ResultsActions::favourite_answered);
}

void ResultsActions::DBGridEh1CellClick(int row, const QString& field)
{
    if (row < 0 || row >= rows_.record_count())
        return;
    if (rows_.recno() != row + 1)
        rows_.move_to(row + 1);
    const QString f = field.toLower();
    if (f == QLatin1String("cpmc")) {
        browser_.open(rows_.field_text("cplj"));
    } else if (f == QLatin1String("bz2")) {
        browser_.open(address::comparison_page(settings_.service_host(), rows_.field_text("cpmc")));
    } else if (f == QLatin1String("check")) {
        if (rows_.field_text("bh").isEmpty())
            return;
        ui_.progress_hide();
        add_favourite();
        ui_.progress_hide();
    } else if (f == QLatin1String("bz1")) {
        show_big_picture();
    }
}

void ResultsActions::add_favourite()
{
    if (rows_.field_text("check") != kNotYet) {
        ui_.notice(QStringLiteral("当前选择的商品已经被收藏，请检验。"));
        return;
    }
    const QString bh = rows_.field_text("bh");
    rows_.edit();
    rows_.set_field("check", kAlready);
    rows_.post();
    // The answer decides the message; a newer request supersedes this one's answer.
    pending_bh_ = bh;
    pending_word_ = session_.search_word;
    favourite_loader_.navigate(
        address::add_favourite(settings_.service_host(), session_.acct_user, session_.acct_pass, bh));
}

void ResultsActions::favourite_answered(bool from_server)
{
    if (pending_bh_.isEmpty())
        return;
    const QString bh = pending_bh_;
    const QString word = pending_word_;
    pending_bh_.clear();
    pending_word_.clear();
    if (from_server && favourite_loader_.text().text().contains(QStringLiteral("RESULT=OK"))) {
        ui_.notice(favourite_added_text());
        return;
    }
    // The rows may have been filtered or re-sorted meanwhile: find the offer again, and
    // leave rows of a newer search alone.
    if (word == session_.search_word && rows_.is_open() && !rows_.editing()) {
        const int was = rows_.recno();
        if (rows_.locate("bh", bh) && rows_.field_text("check") == kAlready) {
            rows_.edit();
            rows_.set_field("check", kNotYet);
            rows_.post();
        }
        if (was >= 1 && was <= rows_.record_count() && rows_.recno() != was)
            rows_.move_to(was);
    }
    ui_.notice(favourite_refused_text());
}

void ResultsActions::show_big_picture()
{
    const QString dtp = rows_.field_text("dtp");
    if (dtp.isEmpty())
        return;
    BusyCursor busy;
    const QImage picture = load_big_picture(http_, cache_, rows_.field_text("cph"), dtp);
    preview_.show_at(picture, last_y_ - 55);
}

void ResultsActions::DBGridEh1MouseMove(int x, int y)
{
    last_y_ = y;
    const DataGrid::Cell cell = grid_.cell_at(QPoint(x, y));
    if (cell.col < 1 || cell.row < 1)
        return;
    const QString f = grid_.field_of(cell.col).toLower();
    bool hand = f == QLatin1String("cpmc") || f == QLatin1String("bz2");
    if (f == QLatin1String("check")) {
        // The row under the pointer decides, not the current row.
        const int row = cell.row - 1;
        hand = row < rows_.record_count() && rows_.text_at(row, "check") == kNotYet;
    }
    grid_.viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (f != QLatin1String("bz1"))
        preview_.hide_preview();
}

void ResultsActions::DBGridEh1TitleBtnClick(int column, DataGrid::Marker marker)
{
    const QString f = grid_.field_of(column);
    if (f.isEmpty())
        return;
    rows_.sort(marker == DataGrid::Marker::Descending ? f : f + QStringLiteral(" DESC"));
    // The user asked for the largest (or smallest) first: show the top of the new order.
    if (rows_.record_count() > 0)
        rows_.first();
    grid_.scrollToTop();
}

void get_cxnr(Query& ADOQuery2, const std::array<bool, 8>& boxes, UiPort& ui)
{
    const QString sql = merchant_statement(boxes);
    {
        ControlsSuspended suspended(ADOQuery2);
        ADOQuery2.close();
        ADOQuery2.set_sql(sql);
        ADOQuery2.open();
    }
    ui.set_status(QStringLiteral("本次筛选结果有: %1 条记录").arg(ADOQuery2.record_count()));
}

} // namespace hh
