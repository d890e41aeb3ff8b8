#pragma once
// DataSource1: the results grid's model over the result query ADOQuery2 (table cxnr),
// with the picture index (qry1, table tpb) that decides which thumbnails may be drawn.
//
// Roles (see grid_roles.h), per cell of row r (record number r + 1):
//   BackgroundRole     F1FEFA for an odd record number, F1F3FE for an even one
//   ForegroundRole     the column's colour: black, until set_column_colours()
//   DisplayRole        the field's text (bz1 "加载中…", bz2 "精准比价" as stored)
//   PaintedTextRole    only for a row with a non-empty cph:
//                        rc     popularity_text(rc, sjlx)       offset 10
//                        jg     price_text(jg)                  offset 10
//                        check  "点击收藏" (blue) or "已收藏"     offset 5
//   ThumbPathRole      bz1 of a row with a non-empty cph that is in the picture index
//                      and whose thumbnail file exists
#include "query_table_model.h"
#include "platform/thumb_cache.h"

#include <QSet>

namespace hh {

class ResultsModel : public QueryTableModel {
    Q_OBJECT
public:
    ResultsModel(Query& ADOQuery2, Query& picture_index, QObject* parent = nullptr);

    // After a search: cpmc and bz2 blue, pjjb 800040; they stay for the run.
    void set_column_colours();
    bool in_picture_index(const QString& cph) const { return index_.contains(cph); }

    static QVector<GridColumn> designed_columns();

protected:
    QColor row_colour(int row) const override;
    Painted painted(int row, const QString& field) const override;
    bool may_draw_thumbnail(const QString& cph) const override;

private:
    void rebuild_index();
    void add_index_row(int row);

    Query& picture_index_;
    QSet<QString> index_;
};

} // namespace hh
