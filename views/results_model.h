#pragma once
// The results grid's model over typed rows (ResultRow): the rows the results table's owner
// gave for the grid's merchants and order, handed in whole, and the products of the
// searched word in the picture index (table tpb), which decide which thumbnails may be drawn.
//
// Roles (see grid_roles.h), per cell of row r (record number r + 1):
//   BackgroundRole     F1FEFA for an odd record number, F1F3FE for an even one
//   ForegroundRole     the column's colour: black, until set_column_colours()
//   DisplayRole        the field's text (the picture column "加载中…", the comparison
//                      column "精准比价", as table cxnr stores them)
//   PaintedTextRole    only for a row with a product code:
//                        popularity       popularity_text(popularity, merchant)  offset 10
//                        price            price_text(price)                      offset 10
//                        favourite state  "点击收藏" (blue) or "已收藏"             offset 5
//   ThumbPathRole      the picture column of a row whose product code is in the picture
//                      index and whose thumbnail file exists
//   CellMarkRole       the price of an offer whose row carries the history-low mark: "历史低价"
#include "grid_model.h"

#include "store/result_row.h"
#include "store/results_store.h"

#include <QSet>

namespace hh {

class ResultsModel : public GridModel {
    Q_OBJECT
public:
    explicit ResultsModel(QObject* parent = nullptr);

    // The rows to show, in the order to show them; the views are reset once.
    void set_rows(QVector<ResultRow> rows);
    const QVector<ResultRow>& rows() const { return rows_; }
    // The shown row; row must be one of them.
    const ResultRow& row(int row) const { return rows_.at(row); }
    // The offer's rows are shown as added to the favourites, or not.
    void set_favourite(qint64 offer_number, bool favourite);
    // The searched word's products whose thumbnails were fetched (the picture index).
    void set_indexed_products(QSet<QString> product_codes);

    // After a search: product name and comparison blue, star rating 800040; they stay
    // for the run.
    void set_column_colours();

    int rowCount(const QModelIndex& parent = {}) const override;
    QString field_text(int row, const QString& field) const override;

protected:
    QColor row_colour(int row) const override;
    PaintedText painted_text(int row, const QString& field) const override;
    QString display_text(int row, const QString& field) const override;
    bool may_draw_thumbnail(const QString& product_code) const override;
    QString cell_mark(int row, const QString& field) const override;

private:
    static QVector<GridColumn> designed_columns();

    QVector<ResultRow> rows_;
    QSet<QString> indexed_products_;
};

} // namespace hh
