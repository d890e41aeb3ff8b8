#include "grid_actions.h"

#include "data_grid.h"
#include "preview_panel.h"

#include "platform/browser_launcher.h"
#include "platform/guarded.h"
#include "settings/app_settings.h"
#include "settings/service_address.h"
#include "store/query.h"

namespace hh {

GridActions::GridActions(DataGrid& grid, Query& rows, const GridContext& context, QObject* parent)
    : QObject(parent), grid_(grid), rows_(rows), context_(context)
{
    connect(&grid_, &DataGrid::cell_clicked, this, &GridActions::on_cell_clicked);
    connect(&grid_, &DataGrid::pointer_moved, this, &GridActions::on_pointer_moved);
}

void GridActions::set_cell_actions(std::vector<CellAction> actions)
{
    actions_ = std::move(actions);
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
        if (row < 0 || row >= rows_.record_count())
            return;
        if (rows_.recno() != row + 1)
            rows_.move_to(row + 1);
        const CellAction* action = action_for(field);
        if (action && action->click)
            action->click();
    });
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

void GridActions::open_product_page(QLatin1String link_field)
{
    context_.browser.open(rows_.field_text(link_field));
}

void GridActions::open_comparison_page(QLatin1String name_field)
{
    context_.browser.open(address::comparison_page(context_.settings.service_host(), rows_.field_text(name_field)));
}

void GridActions::show_big_picture(QLatin1String product_code_field, QLatin1String picture_url_field)
{
    const QString address = rows_.field_text(picture_url_field);
    if (address.isEmpty())
        return;
    // The place is taken now: the picture belongs to the row that was clicked.
    context_.preview.show_picture_of(rows_.field_text(product_code_field), address, big_picture_top());
}

} // namespace hh
