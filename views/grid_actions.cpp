#include "grid_actions.h"

#include "data_grid.h"
#include "preview_panel.h"

#include "platform/browser_launcher.h"
#include "platform/guarded.h"
#include "settings/app_settings.h"
#include "settings/service_address.h"
#include "store/query.h"

namespace hh {

GridActions::GridActions(DataGrid& grid, Query& rows, RowFields fields, const GridContext& context, QObject* parent)
    : QObject(parent), grid_(grid), rows_(rows), context_(context), fields_(fields)
{
    connect(&grid_, &DataGrid::cell_clicked, this, &GridActions::on_cell_clicked);
    connect(&grid_, &DataGrid::pointer_moved, this, &GridActions::on_pointer_moved);
}

void GridActions::set_cell_actions(std::vector<CellAction> own_actions)
{
    actions_ = {
        {fields_.product_name, [this] { open_current_product_page(); }, always()},
        {fields_.comparison_text, [this] { open_current_comparison_page(); }, always()},
        {fields_.picture_text, [this] { show_current_big_picture(); }, {}, true},
    };
    for (CellAction& action : own_actions)
        actions_.push_back(std::move(action));
}

const GridActions::CellAction* GridActions::action_for(const QString& field) const
{
    for (const CellAction& action : actions_)
        if (field.compare(action.field, Qt::CaseInsensitive) == 0)
            return &action;
    return nullptr;
}

void GridActions::on_cell_clicked(int row, const QString& field)
{
    guarded([&] {
        const CellAction* action = action_for(field);
        run_on_row(row, action && action->click ? action->click : std::function<void()>());
    });
}

void GridActions::run_on_row(int row, const std::function<void()>& action)
{
    if (row < 0 || row >= rows_.record_count())
        return;
    if (rows_.recno() != row + 1)
        rows_.move_to(row + 1);
    if (action)
        action();
}

void GridActions::open_product_page(int row)
{
    guarded([&] { run_on_row(row, [this] { open_current_product_page(); }); });
}

void GridActions::open_comparison_page(int row)
{
    guarded([&] { run_on_row(row, [this] { open_current_comparison_page(); }); });
}

void GridActions::show_big_picture(int row)
{
    guarded([&] { run_on_row(row, [this] { show_current_big_picture(); }); });
}

void GridActions::on_pointer_moved(int x, int y)
{
    guarded([&] {
        last_pointer_y_ = y;
        const DataGrid::Cell cell = grid_.cell_at(QPoint(x, y));
        // Over the title row, outside the cells or over the thumbnails (the first column)
        // the pointer and the preview stay as they are: the preview belongs to a thumbnail.
        if (cell.column < 1 || cell.row < 1)
            return;
        const CellAction* action = action_for(grid_.field_of(cell.column));
        const bool hand = action && action->shows_hand && action->shows_hand(cell.row - 1);
        grid_.viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (!action || !action->keeps_preview)
            context_.preview.hide_preview();
    });
}

void GridActions::open_current_product_page()
{
    context_.browser.open(rows_.field_text(fields_.product_link));
}

void GridActions::open_current_comparison_page()
{
    context_.browser.open(
        address::comparison_page(context_.settings.service_host(), rows_.field_text(fields_.product_name)));
}

void GridActions::show_current_big_picture()
{
    const QString address = rows_.field_text(fields_.large_picture_url);
    if (address.isEmpty())
        return;
    // The place is taken now: the picture belongs to the row that was clicked.
    context_.preview.show_picture_of(rows_.field_text(fields_.product_code), address, big_picture_top());
}

} // namespace hh
