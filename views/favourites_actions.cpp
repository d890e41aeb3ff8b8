/*
 * Builds the favourites grid's actions on top of GridActions by mapping the shared fields to the
 * favourites table and adding a delete action. A favourite id held in deleting_ blocks a second
 * request while one is pending. On an accepted answer the row is found again by id, then dropped
 * from the store and the model, and the status bar recounts for the list shown. The big picture's
 * top comes from the pointer height and the window height.
 */
#include "favourites_actions.h"

#include "favourites_model.h"

#include "platform/guarded.h"
#include "platform/ui_port.h"
#include "store/favourites_store.h"
#include "store/favourites_table.h"

namespace hh {

FavouritesActions::FavouritesActions(DataGrid& grid, FavouritesModel& model, FavouritesStore& favourites,
                                     std::function<int()> window_height, const GridContext& context, QObject* parent)
    : GridActions(grid,
                  {favourites_table::product_name, favourites_table::product_link, favourites_table::comparison_text,
                   favourites_table::picture_text, favourites_table::product_code,
                   favourites_table::large_picture_url},
                  context, parent),
      rows_(model), favourites_(favourites), window_height_(std::move(window_height))
{
    // The delete cell always shows the hand; it is appended after the base's product, comparison
    // and picture actions.
    set_cell_actions({
        {favourites_table::delete_text, [this](int row) { delete_favourite_of(row); }, always()},
    });
}

void FavouritesActions::delete_favourite(int row)
{
    guarded([&] { run_on_row(row, [this](int r) { delete_favourite_of(r); }); });
}

void FavouritesActions::delete_favourite_of(int row)
{
    const QString favourite_id = model().field_text(row, favourites_table::favourite_id);
    // A row without a favourite id has nothing to delete, so no confirmation is asked.
    if (favourite_id.isEmpty())
        return;
    if (!context_.ui.confirm(QStringLiteral("确定删除当前选择的收藏商品吗？ ")))
        return;
    // Already on its way: its answer will tell.
    if (deleting_.contains(favourite_id))
        return;
    deleting_.insert(favourite_id);
    context_.favourites.remove(favourite_id,
                               [this, favourite_id](bool accepted) { on_delete_answered(favourite_id, accepted); });
}

void FavouritesActions::on_delete_answered(const QString& favourite_id, bool accepted)
{
    deleting_.remove(favourite_id);
    if (!accepted) {
        context_.ui.notice(QStringLiteral("当前选择的收藏商品未能删除，请检查网络连接后再试。"));
        return;
    }
    // The list may have been re-read meanwhile: find the favourite again.
    const int row = rows_.row_of(favourite_id);
    // A favourite no longer in the list is left in the store as well, and no count is told.
    if (row < 0)
        return;
    favourites_.remove(favourite_id);
    rows_.remove_row(row);
    const int left = rows_.rowCount();
    if (shown_ == Shown::Favourites)
        context_.ui.set_status(QStringLiteral("您收藏的商品共有: %1 条记录").arg(left));
    else if (shown_ == Shown::PriceDrops)
        context_.ui.set_status(QStringLiteral("您收藏的商品共有降价通知: %1 条记录").arg(left));
}

int FavouritesActions::preview_top(int pointer_y, int window_height)
{
    // Low in the window the preview would leave it: it sits at the bottom instead.
    return window_height < pointer_y + 300 ? window_height - 370 : pointer_y - 30;
}

int FavouritesActions::big_picture_top() const
{
    return preview_top(last_pointer_y(), window_height_ ? window_height_() : 0);
}

} // namespace hh
