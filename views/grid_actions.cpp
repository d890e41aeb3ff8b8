/*
 * Maps clicked or hovered grid cells to actions by field name: each CellAction pairs a field with
 * a click, an optional hand-cursor test and whether the preview stays. The grid's cell_clicked and
 * pointer_moved signals arrive here, and each handler runs inside guarded. Each row action is
 * checked against the model's row count first. Subclasses add their own actions after the three
 * shared ones through set_cell_actions.
 */
#include "grid_actions.h"

#include "data_grid.h"
#include "grid_model.h"
#include "preview_panel.h"

#include "platform/browser_launcher.h"
#include "platform/guarded.h"
#include "settings/app_settings.h"
#include "settings/service_address.h"

#include <stdexcept>

namespace hh {

GridActions::GridActions(DataGrid& grid, RowFields fields, const GridContext& context, QObject* parent)
    : QObject(parent), grid_(grid), context_(context), fields_(fields)
{
    // Called only for its check: constructing before the grid has a GridModel throws
    // std::logic_error.
    model();
    connect(&grid_, &DataGrid::cell_clicked, this, &GridActions::on_cell_clicked);
    connect(&grid_, &DataGrid::pointer_moved, this, &GridActions::on_pointer_moved);
}

void GridActions::set_cell_actions(std::vector<CellAction> own_actions)
{
    actions_ = {
        {fields_.product_name, [this](int row) { open_product_page_of(row); }, always()},
        {fields_.comparison_text, [this](int row) { open_comparison_page_of(row); }, always()},
        {fields_.picture_text, [this](int row) { show_big_picture_of(row); }, {}, true},
    };
    for (CellAction& action : own_actions)
        actions_.push_back(std::move(action));
}

const GridActions::CellAction* GridActions::action_for(const QString& field) const
{
    // The first match wins, compared without regard to case, so an own action for a shared field
    // is never reached.
    for (const CellAction& action : actions_)
        if (field.compare(action.field, Qt::CaseInsensitive) == 0)
            return &action;
    return nullptr;
}

void GridActions::on_cell_clicked(int row, const QString& field)
{
    guarded([&] {
        const CellAction* action = action_for(field);
        // A field without an action still goes through the row check, which then does nothing.
        run_on_row(row, action && action->click ? action->click : std::function<void(int)>());
    });
}

const GridModel& GridActions::model() const
{
    const auto* model = qobject_cast<const GridModel*>(grid_.model());
    if (!model)
        throw std::logic_error("a grid's actions need the grid's model bound first");
    return *model;
}

void GridActions::run_on_row(int row, const std::function<void(int row)>& action)
{
    if (row < 0 || row >= model().rowCount())
        return;
    if (action)
        action(row);
}

void GridActions::open_product_page(int row)
{
    guarded([&] { run_on_row(row, [this](int r) { open_product_page_of(r); }); });
}

void GridActions::open_comparison_page(int row)
{
    guarded([&] { run_on_row(row, [this](int r) { open_comparison_page_of(r); }); });
}

void GridActions::show_big_picture(int row)
{
    guarded([&] { run_on_row(row, [this](int r) { show_big_picture_of(r); }); });
}

void GridActions::on_pointer_moved(int x, int y)
{
    guarded([&] {
        // Recorded before any early return, so the preview's placement uses the latest height even
        // from the title row.
        last_pointer_y_ = y;
        const DataGrid::Cell cell = grid_.cell_at(QPoint(x, y));
        // Over the title row, outside the cells or over the thumbnails (the first column)
        // the pointer and the preview stay as they are: the preview belongs to a thumbnail.
        if (cell.column < 1 || cell.row < 1)
            return;
        const CellAction* action = action_for(grid_.field_of(cell.column));
        // cell.row counts data rows from 1, so cell.row - 1 is the model row: grid row 3 is model
        // row 2.
        const bool hand = action && action->shows_hand && action->shows_hand(cell.row - 1);
        grid_.viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Moving onto a cell with no action, or with an action that does not keep the preview,
        // hides it.
        if (!action || !action->keeps_preview)
            context_.preview.hide_preview();
    });
}

void GridActions::open_product_page_of(int row)
{
    context_.browser.open(model().field_text(row, fields_.product_link));
}

void GridActions::open_comparison_page_of(int row)
{
    context_.browser.open(
        address::comparison_page(context_.settings.service_host(), model().field_text(row, fields_.product_name)));
}

void GridActions::show_big_picture_of(int row)
{
    const QString address = model().field_text(row, fields_.large_picture_url);
    if (address.isEmpty())
        return;
    // The place is taken now: the picture belongs to the row that was clicked.
    context_.preview.show_picture_of(model().field_text(row, fields_.product_code), address, big_picture_top());
}

} // namespace hh
