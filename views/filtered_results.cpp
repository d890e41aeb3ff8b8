/*
 * Keeps the ResultsSelection the grid asked for and, on every change, hands the store's rows for
 * it to the model whole. showing_none_ overrides the selection with an empty list until show_page
 * clears it.
 */
#include "filtered_results.h"

#include "results_model.h"

#include "platform/ui_port.h"
#include "store/results_table.h"

namespace hh {

void FilteredResults::show_page()
{
    showing_none_ = false;
    // An empty order field leaves the rows in page order; the ticked merchants are kept.
    selection_.order_field.clear();
    selection_.descending = false;
    reload();
}

void FilteredResults::filter(std::optional<QStringList> merchants, UiPort& ui)
{
    selection_.merchants = std::move(merchants);
    selection_.order_field = results_table::price;
    selection_.descending = false;
    reload();
    ui.set_status(QStringLiteral("本次筛选结果有: %1 条记录").arg(model_.rowCount()));
}

void FilteredResults::sort(const QString& field, bool descending)
{
    selection_.order_field = field;
    selection_.descending = descending;
    reload();
}

void FilteredResults::show_none()
{
    showing_none_ = true;
    model_.set_rows({});
}

void FilteredResults::reload()
{
    model_.set_rows(showing_none_ ? QVector<ResultRow>{} : store_.rows(selection_));
}

} // namespace hh
