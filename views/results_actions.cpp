#include "results_actions.h"

#include "favourite_requests.h"
#include "preview_panel.h"
#include "results_model.h"

#include "platform/guarded.h"
#include "platform/ui_port.h"
#include "settings/app_settings.h"
#include "settings/http_options.h"
#include "settings/service_address.h"
#include "settings/session.h"
#include "store/query.h"
#include "store/results_table.h"

namespace hh {

QString favourite_added_text()
{
    return QStringLiteral("当前选择的商品点击收藏成功！");
}

QString favourite_refused_text()
{
    return QStringLiteral("当前选择的商品未能收藏，请检查网络连接后再试。");
}

ResultsActions::ResultsActions(DataGrid& grid, Query& results_query, const GridContext& context, QObject* parent)
    : GridActions(grid, results_query, context, parent),
      requests_(new FavouriteRequests(page_http_options(context.settings), this))
{
    requests_->setObjectName(QStringLiteral("favourite_add_requests"));
    namespace field = results_table;
    set_cell_actions({
        {field::product_name, [this] { open_product_page(field::product_link); }, always()},
        {field::comparison_text, [this] { open_comparison_page(field::product_name); }, always()},
        {field::favourite_state,
         [this] {
             if (rows_.field_text(field::offer_number).isEmpty())
                 return;
             context_.ui.progress_hide();
             add_favourite();
             context_.ui.progress_hide();
         },
         // The row under the pointer decides, not the current row.
         [this](int row) {
             return row < rows_.record_count() && rows_.text_at(row, field::favourite_state) == favourite_invitation();
         }},
        {field::picture_text, [this] { show_big_picture(field::product_code, field::large_picture_url); }, {}, true},
    });
    connect(&grid_, &DataGrid::title_clicked, this, &ResultsActions::on_title_clicked);
}

void ResultsActions::add_favourite()
{
    if (rows_.field_text(results_table::favourite_state) != favourite_invitation()) {
        context_.ui.notice(QStringLiteral("当前选择的商品已经被收藏，请检验。"));
        return;
    }
    const QString offer = rows_.field_text(results_table::offer_number);
    // Shown as added at once; a refusal takes it back.
    rows_.edit();
    rows_.set_field(results_table::favourite_state, favourite_added());
    rows_.post();
    // The answer decides the message and whether the row stays added; each request is
    // answered on its own, however many follow it.
    const QString word = page_word_;
    requests_->send(address::add_favourite(context_.settings.service_host(), context_.session.acct_user,
                                           context_.session.acct_pass, offer),
                    [this, offer, word](bool accepted) { on_favourite_answered(offer, word, accepted); });
}

bool ResultsActions::favourite_pending() const
{
    return requests_->in_flight() > 0;
}

void ResultsActions::on_favourite_answered(const QString& offer, const QString& word, bool accepted)
{
    if (accepted) {
        context_.ui.notice(favourite_added_text());
        return;
    }
    // The rows may have been filtered or re-sorted meanwhile: find the offer again, and
    // leave rows of a newer search alone.
    if (word == page_word_ && rows_.is_open() && !rows_.editing()) {
        const int was = rows_.recno();
        if (rows_.locate(results_table::offer_number, offer) &&
            rows_.field_text(results_table::favourite_state) == favourite_added()) {
            rows_.edit();
            rows_.set_field(results_table::favourite_state, favourite_invitation());
            rows_.post();
        }
        if (was >= 1 && was <= rows_.record_count() && rows_.recno() != was)
            rows_.move_to(was);
    }
    context_.ui.notice(favourite_refused_text());
}

void ResultsActions::on_title_clicked(int column, DataGrid::Marker marker)
{
    guarded([&] {
        const QString field = grid_.field_of(column);
        if (field.isEmpty())
            return;
        rows_.sort(marker == DataGrid::Marker::Descending ? field : field + QStringLiteral(" DESC"));
        // The user asked for the largest (or smallest) first: show the top of the new order.
        if (rows_.record_count() > 0)
            rows_.first();
        grid_.scrollToTop();
    });
}

} // namespace hh
