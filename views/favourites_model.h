#pragma once
// The favourites grid's model over typed rows (FavouriteRow): the list the owner of table
// scnr gave, handed in whole, in the order it is shown.
//
// Roles (see grid_roles.h), per cell:
//   BackgroundRole     EEF7FF on every row
//   ForegroundRole     the column's colour: black, until set_column_colours()
//   FontRole           current price only: 宋体 15 px bold
//   DisplayRole        the field's text (the comparison column "精准比价", the delete
//                      column "删除收藏", as table scnr stores them); the picture column of a row with a product
//                      code and no thumbnail yet "加载中…" while thumbnails are on their way
//   PaintedTextRole    only for a row with a product code:
//                        stored price    price_text(stored)                      offset 10
//                        current price   current_price_text(stored, current).text offset 10,
//                                        red when the price rose, green when it fell
//   ThumbPathRole      the picture column of a row with a product code whose thumbnail
//                      file exists (no picture index here)
//   CellMarkRole       current price only, of a favourite set_out_of_stock() names: "缺货"
//   ToolTipRole        current price only, of a favourite set_price_ranges() names:
//                      price_range_tip() of its range, when that has a line
#include "grid_model.h"

#include "platform/price_text.h"
#include "store/favourite_row.h"

#include <QHash>
#include <QSet>

namespace hh {

class FavouritesModel : public GridModel {
    Q_OBJECT
public:
    explicit FavouritesModel(QObject* parent = nullptr);

    // The list to show, in the order to show it; the views are reset once.
    void set_rows(QVector<FavouriteRow> rows);
    const QVector<FavouriteRow>& rows() const { return rows_; }
    // The shown row; row must be one of them.
    const FavouriteRow& row(int row) const { return rows_.at(row); }
    // The first shown row of the favourite; -1 when none is.
    int row_of(const QString& favourite_id) const;
    // The row goes from the grid; the views keep the current row on the row it was on.
    void remove_row(int row);

    // When a list has been read: product name, comparison and delete blue.
    void set_column_colours();
    // The lowest and highest price since each favourite (by favourite id) was stored, as
    // the last favourites page said; kept here only, since table scnr has no field for them.
    void set_price_ranges(QHash<QString, PriceRange> ranges);
    // The favourites (by id) whose offer is out of stock, as the last favourites page said.
    void set_out_of_stock(QSet<QString> favourite_ids);
    // Whether the list's thumbnails are being fetched: until they are, a row without its
    // thumbnail says so. A thumbnail that never came leaves the cell blank again.
    void set_thumbnails_loading(bool loading);
    bool thumbnails_loading() const { return thumbnails_loading_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QString field_text(int row, const QString& field) const override;
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    QColor row_colour(int row) const override;
    PaintedText painted_text(int row, const QString& field) const override;
    QString display_text(int row, const QString& field) const override;
    bool may_draw_thumbnail(const QString& product_code) const override;
    QVariant column_font(const QString& field) const override;
    QString cell_tip(int row, const QString& field) const override;
    QString cell_mark(int row, const QString& field) const override;

private:
    static QVector<GridColumn> designed_columns();

    QVector<FavouriteRow> rows_;
    bool thumbnails_loading_ = false;
    QHash<QString, PriceRange> price_ranges_;
    QSet<QString> out_of_stock_;
};

} // namespace hh
