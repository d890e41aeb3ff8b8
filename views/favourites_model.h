#pragma once
// DataSource2: the favourites grid's model over ADOQuery3 (table scnr).
//
// Roles (see grid_roles.h), per cell:
//   BackgroundRole     EEF7FF on every row
//   ForegroundRole     the column's colour: black, until set_column_colours()
//   FontRole           gxjg only: 宋体 15 px bold
//   DisplayRole        the field's text
//   PaintedTextRole    only for a row with a non-empty cph:
//                        scjg   price_text(scjg)                      offset 10
//                        gxjg   current_price_text(scjg, gxjg).text    offset 10,
//                               red when the price rose, green when it fell
//   ThumbPathRole      bz1 of a row with a non-empty cph whose thumbnail file exists
//                      (no picture index here)
#include "query_table_model.h"
#include "platform/thumb_cache.h"

namespace hh {

class FavouritesModel : public QueryTableModel {
    Q_OBJECT
public:
    explicit FavouritesModel(Query& ADOQuery3, QObject* parent = nullptr);

    // When a list has been read: cpmc, jjcj and bz2 blue.
    void set_column_colours();

    static QVector<GridColumn> designed_columns();

protected:
    QColor row_colour(int row) const override;
    Painted painted(int row, const QString& field) const override;
    bool may_draw_thumbnail(const QString& cph) const override;
    QVariant column_font(const QString& field) const override;
};

} // namespace hh
