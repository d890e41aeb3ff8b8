#pragma once
// What both data grids' models share: one row per shown row, one column per designed grid
// column, and the roles the delegate paints from (see grid_roles.h). Where the rows come
// from is left to each model: each holds the typed rows of its table's owner.
#include "platform/thumb_cache.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QVector>

namespace hh {

struct GridColumn {
    QString field;
    QString title;
    QString hint;                 // title hint; empty: none
    int width = 0;                // designed width in pixels
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool title_button = false;    // a title button with a sort marker
};

// Where a grid's rows keep their product code and which column shows the thumbnail.
struct ThumbnailFields {
    QLatin1String product_code;
    QLatin1String picture_column;
};

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    GridModel(QVector<GridColumn> columns, ThumbnailFields thumbnail_fields, QObject* parent = nullptr);

    int column_of(const QString& field) const;      // -1 when absent

    // A field of a shown row as the table stores it, as text; empty for a row or field
    // the model does not have, so painting never fails on a row that is going away.
    virtual QString field_text(int row, const QString& field) const = 0;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Column text colours (black at first).
    void set_column_colour(int column, const QColor& colour);

    // The roles both grids share; what differs comes from the hooks below.
    QVariant data(const QModelIndex& index, int role) const override;
    void set_cache(const ThumbCache& cache);

protected:
    // Text written over a cell instead of the standard drawing; empty text: none.
    struct PaintedText {
        QString text;
        int offset = 10;
        QColor colour;   // invalid: the current text colour
    };
    virtual QColor row_colour(int row) const = 0;
    virtual PaintedText painted_text(int row, const QString& field) const = 0;
    // The cell's standard text (Qt::DisplayRole): the field as stored, unless a model
    // keeps some of it from being shown.
    virtual QString display_text(int row, const QString& field) const { return field_text(row, field); }
    // Whether the thumbnail of a product may be drawn (its file must exist as well).
    virtual bool may_draw_thumbnail(const QString& product_code) const = 0;
    virtual QVariant column_font(const QString& field) const;
    // The small mark of a cell (CellMarkRole); empty: none.
    virtual QString cell_mark(int row, const QString& field) const;
    // The tooltip a cell has of its own (Qt::ToolTipRole); empty: none, and the grid
    // shows a text cut short instead.
    virtual QString cell_tip(int row, const QString& field) const;

    // Tells the views that every cell of one column may look different now.
    void column_changed(int column);

private:
    QString field(int column) const;
    QColor column_colour(int column) const;

    ThumbnailFields thumbnail_fields_;
    ThumbCache thumb_cache_{QString()};
    QVector<GridColumn> columns_;
    QVector<QColor> colours_;
};

} // namespace hh
