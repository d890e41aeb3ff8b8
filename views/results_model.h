#pragma once
// The results grid's model over the results query (table cxnr), with the picture index
// (table tpb) that decides which thumbnails may be drawn.
//
// Roles (see grid_roles.h), per cell of row r (record number r + 1):
//   BackgroundRole     F1FEFA for an odd record number, F1F3FE for an even one
//   ForegroundRole     the column's colour: black, until set_column_colours()
//   DisplayRole        the field's text (the picture column "加载中…", the comparison
//                      column "精准比价" as stored)
//   PaintedTextRole    only for a row with a product code:
//                        popularity       popularity_text(popularity, merchant)  offset 10
//                        price            price_text(price)                      offset 10
//                        favourite state  "点击收藏" (blue) or "已收藏"             offset 5
//   ThumbPathRole      the picture column of a row whose product code is in the picture
//                      index and whose thumbnail file exists
//   CellMarkRole       the price of an offer set_history_lows() names: "历史低价"
#include "query_table_model.h"

#include <QSet>

namespace hh {

// What the favourite column holds: an invitation to add the offer, or that it was added.
inline QString favourite_invitation() { return QStringLiteral("点击收藏"); }
inline QString favourite_added() { return QStringLiteral("已收藏"); }

class ResultsModel : public QueryTableModel {
    Q_OBJECT
public:
    ResultsModel(Query& results_query, Query& picture_index, QObject* parent = nullptr);

    // After a search: product name and comparison blue, star rating 800040; they stay
    // for the run.
    void set_column_colours();
    // The offers (by offer number) whose price is the lowest of their recent history, as
    // the last result page said; kept here only, since table cxnr has no field for it.
    void set_history_lows(QSet<QString> offer_numbers);

protected:
    QColor row_colour(int row) const override;
    PaintedText painted_text(int row, const QString& field) const override;
    QString display_text(int row, const QString& field) const override;
    bool may_draw_thumbnail(const QString& product_code) const override;
    QString cell_mark(int row, const QString& field) const override;

private:
    static QVector<GridColumn> designed_columns();
    void rebuild_index();
    void add_index_row(int row);
    bool index_has_products() const;

    Query& picture_index_;
    QSet<QString> indexed_products_;
    QSet<QString> history_lows_;
};

} // namespace hh
