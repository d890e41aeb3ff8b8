#include "results_actions.h"

#include "filtered_results.h"
#include "preview_panel.h"
#include "results_model.h"

#include "platform/guarded.h"
#include "platform/ui_port.h"
#include "settings/app_settings.h"
#include "store/results_store.h"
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

ResultsActions::ResultsActions(DataGrid& grid, ResultsStore& store, FilteredResults& shown,
                               const GridContext& context, QObject* parent)
    : GridActions(grid,
                  {results_table::product_name, results_table::product_link, results_table::comparison_text,
                   results_table::picture_text, results_table::product_code, results_table::large_picture_url},
                  context, parent),
      store_(store), shown_(shown)
{
    set_cell_actions({
        {results_table::favourite_state, [this](int row) { add_favourite_of(row); },
         // The row under the pointer decides, not the current row.
         [this](int row) {
             return row < shown_.model().rowCount() && shown_.model().field_text(row, results_table::favourite_state) ==
                                                           favourite_invitation();
         }},
    });
    connect(&grid_, &DataGrid::title_clicked, this, &ResultsActions::on_title_clicked);
}

void ResultsActions::add_favourite(int row)
{
    guarded([&] { run_on_row(row, [this](int r) { add_favourite_of(r); }); });
}

void ResultsActions::add_favourite_of(int row)
{
    const ResultRow& offer_row = shown_.model().row(row);
    if (offer_row.offer_number == 0)
        return;
    context_.ui.progress_hide();
    if (offer_row.favourite || offer_row.odd_favourite_text) {
        context_.ui.notice(QStringLiteral("当前选择的商品已经被收藏，请检验。"));
        context_.ui.progress_hide();
        return;
    }
    const qint64 offer = offer_row.offer_number;
    // Shown as added at once; a refusal takes it back.
    mark_favourite(offer, true);
    // The answer decides the message and whether the row stays added; each request is
    // answered on its own, however many follow it.
    const QString word = page_word_;
    ++favourites_in_flight_;
    context_.favourites.add(QString::number(offer), [this, offer, word](bool accepted) {
        --favourites_in_flight_;
        on_favourite_answered(offer, word, accepted);
    });
    context_.ui.progress_hide();
}

void ResultsActions::mark_favourite(qint64 offer, bool favourite)
{
    store_.set_favourite(offer, favourite);
    shown_.model().set_favourite(offer, favourite);
}

void ResultsActions::on_favourite_answered(qint64 offer, const QString& word, bool accepted)
{
    if (accepted) {
        context_.ui.notice(favourite_added_text());
        return;
    }
    // The rows may have been filtered or re-sorted meanwhile; rows of a newer search are
    // left alone.
    if (word == page_word_)
        mark_favourite(offer, false);
    context_.ui.notice(favourite_refused_text());
}

void ResultsActions::on_title_clicked(int column, DataGrid::Marker marker)
{
    guarded([&] {
        const QString field = grid_.field_of(column);
        if (field.isEmpty())
            return;
        shown_.sort(field, marker != DataGrid::Marker::Descending);
        // The user asked for the largest (or smallest) first: show the top of the new order.
        grid_.scrollToTop();
    });
}

} // namespace hh
