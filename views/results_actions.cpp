#include "results_actions.h"

#include "preview_panel.h"
#include "results_model.h"

#include "platform/guarded.h"
#include "platform/ui_port.h"
#include "settings/app_settings.h"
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
    : GridActions(grid, results_query,
                  {results_table::product_name, results_table::product_link, results_table::comparison_text,
                   results_table::picture_text, results_table::product_code, results_table::large_picture_url},
                  context, parent)
{
    set_cell_actions({
        {results_table::favourite_state, [this] { add_current_favourite(); },
         // The row under the pointer decides, not the current row.
         [this](int row) {
             return row < rows_.record_count() &&
                    rows_.text_at(row, results_table::favourite_state) == favourite_invitation();
         }},
    });
    connect(&grid_, &DataGrid::title_clicked, this, &ResultsActions::on_title_clicked);
}

void ResultsActions::add_favourite(int row)
{
    guarded([&] { run_on_row(row, [this] { add_current_favourite(); }); });
}

void ResultsActions::add_current_favourite()
{
    if (rows_.field_text(results_table::offer_number).isEmpty())
        return;
    context_.ui.progress_hide();
    add_favourite();
    context_.ui.progress_hide();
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
    ++favourites_in_flight_;
    context_.favourites.add(offer, [this, offer, word](bool accepted) {
        --favourites_in_flight_;
        on_favourite_answered(offer, word, accepted);
    });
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
