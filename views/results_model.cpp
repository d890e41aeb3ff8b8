/*
 * Holds the result rows as one vector handed in whole and answers the grid's per-field hooks from
 * it. field_text maps a field name, matched case-insensitively, to a member of the row, and
 * display_text, painted_text, cell_mark, row_colour and may_draw_thumbnail derive what is drawn
 * from that text or from the row's flags. set_favourite rewrites the favourite state of every row
 * of an offer and signals only those cells, while set_indexed_products replaces the picture-index
 * set and calls column_changed for the picture column. designed_columns fixes the column order
 * given to the base, so every column_of lookup here depends on it.
 */
#include "results_model.h"

#include "grid_roles.h"

#include "platform/idle_release.h"
#include "platform/page_price.h"
#include "platform/price_text.h"
#include "store/results_table.h"

#include <utility>

namespace hh {
namespace {

// Row backgrounds alternate by row number (see row_colour); kLinkBlue marks text that a click acts
// on.
const QColor kOddRow(0xF1, 0xFE, 0xFA);
const QColor kEvenRow(0xF1, 0xF3, 0xFE);
const QColor kLinkBlue(0x00, 0x00, 0xFF);
const QColor kStarRating(0x80, 0x00, 0x40);

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;

} // namespace

// The order of the entries fixes the column numbers that column_of returns: the picture column is
// 0 and the name is 1. The last flag is set only for price and popularity.
QVector<GridColumn> ResultsModel::designed_columns()
{
    namespace field = results_table;
    return {
        {field::picture_text, "图片", "点击下面的小图片可以浏览大图片", 70, kLeft, false},
        {field::product_name, "商品名称", "点击下面的商品名称可以进入各大电商页面", 300, kLeft, false},
        {field::comparison_text, "精准", "点击精准比价可以获取更详细的比价信息", 80, kCentre, false},
        {field::offer_text, "优惠", "", 150, kLeft, false},
        {field::price, "价格", "点击此处列表按价格排序", 80, kCentre, true},
        {field::popularity, "人气", "点击此处列表按人气排序", 80, kCentre, true},
        {field::merchant, "商家", "", 80, kCentre, false},
        {field::trust_label, "正品", "", 50, kCentre, false},
        {field::star_rating, "推荐等级", "", 90, kCentre, false},
        // The favourite column alone keeps its text at the top of the cell.
        {field::favourite_state, "收藏", "", 70, Qt::AlignHCenter | Qt::AlignTop, false},
    };
}

// Product code and picture text are passed to the base as the thumbnail fields.
ResultsModel::ResultsModel(QObject* parent)
    : GridModel(designed_columns(), {results_table::product_code, results_table::picture_text}, parent)
{
}

void ResultsModel::set_rows(QVector<ResultRow> rows)
{
    beginResetModel();
    // The reset brackets the swap, so no view reads rows_ while it changes. std::exchange installs
    // the new rows and hands back the old vector in one step.
    QVector<ResultRow> before = std::exchange(rows_, std::move(rows));
    // The rows shown before may be a page of a thousand: they are freed while the loop waits.
    if (!before.isEmpty())
        release_when_idle(std::move(before));
    endResetModel();
}

void ResultsModel::set_favourite(qint64 offer_number, bool favourite)
{
    const int state = column_of(results_table::favourite_state);
    // Several rows may carry the same offer, and each is updated. A row already in the wanted
    // state is skipped only when it has no odd text. A row with odd text is always rewritten,
    // which clears that text, so the cell falls back to the standard added or invitation text.
    for (int r = 0; r < rows_.size(); ++r) {
        if (rows_[r].offer_number != offer_number ||
            (rows_[r].favourite == favourite && !rows_[r].odd_favourite_text))
            continue;
        rows_[r].favourite = favourite;
        rows_[r].odd_favourite_text.reset();
        // Only the favourite cell of the row is signalled, not the whole row.
        emit dataChanged(index(r, state), index(r, state));
    }
}

void ResultsModel::set_indexed_products(QSet<QString> product_codes)
{
    indexed_products_ = std::move(product_codes);
    // The picture cells' thumbnails depend on the set (see may_draw_thumbnail), so the whole
    // picture column is refreshed.
    column_changed(column_of(results_table::picture_text));
}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(rows_.size());
}

QString ResultsModel::field_text(int row, const QString& field) const
{
    // An out-of-range row yields empty text for every field, which callers such as the favourite
    // cell check rely on.
    if (row < 0 || row >= rows_.size())
        return {};
    namespace f = results_table;
    const ResultRow& r = rows_[row];
    const auto is = [&](QLatin1String name) { return field.compare(name, Qt::CaseInsensitive) == 0; };
    // Offer number 0 gives empty text, which is how a row without an offer shows up to callers.
    if (is(f::offer_number))
        return r.offer_number != 0 ? QString::number(r.offer_number) : QString();
    if (is(f::product_code))
        return r.product_code;
    if (is(f::product_name))
        return r.product_name;
    if (is(f::thumbnail_url))
        return r.thumbnail_url;
    if (is(f::large_picture_url))
        return r.large_picture_url;
    if (is(f::popularity))
        return r.popularity;
    if (is(f::price))
        return r.price;
    if (is(f::product_link))
        return r.product_link;
    if (is(f::merchant))
        return r.merchant;
    if (is(f::extra_text))
        return r.extra_text;
    if (is(f::offer_text))
        return r.offer_text;
    if (is(f::trust_label))
        return r.trust_label;
    if (is(f::star_rating))
        return r.star_rating;
    // Odd stored text wins; otherwise the favourite flag picks the added text or the invitation.
    if (is(f::favourite_state))
        return r.odd_favourite_text ? *r.odd_favourite_text : r.favourite ? favourite_added() : favourite_invitation();
    // What the table stores in every row of a page.
    if (is(f::picture_text))
        return QStringLiteral("加载中…");
    if (is(f::comparison_text))
        return QStringLiteral("精准比价");
    return {};
}

void ResultsModel::set_column_colours()
{
    set_column_colour(column_of(results_table::product_name), kLinkBlue);
    set_column_colour(column_of(results_table::comparison_text), kLinkBlue);
    set_column_colour(column_of(results_table::star_rating), kStarRating);
}

// Row 0 is record 1, so (0 + 1) % 2 == 1 gives kOddRow, and row 1 gets kEvenRow. The colour
// follows the shown position, not the offer.
QColor ResultsModel::row_colour(int row) const
{
    // By record number, so a filter or a sort recolours the rows.
    return (row + 1) % 2 == 1 ? kOddRow : kEvenRow;
}

bool ResultsModel::may_draw_thumbnail(const QString& product_code) const
{
    return indexed_products_.contains(product_code);
}

// Only a price cell of an in-range row whose history_low flag is set gets the mark; every other
// cell gets none.
QString ResultsModel::cell_mark(int row, const QString& field) const
{
    if (field != results_table::price || row < 0 || row >= rows_.size() || !rows_[row].history_low)
        return {};
    return QStringLiteral("历史低价");
}

QString ResultsModel::display_text(int row, const QString& field) const
{
    // Display text starts from field_text, so it is empty for out-of-range rows and unknown
    // fields.
    const QString text = field_text(row, field);
    // A price stored before prices were read strictly may be anything: it is not shown.
    if (field == results_table::price && !readable_price(text))
        return {};
    return text;
}

GridModel::PaintedText ResultsModel::painted_text(int row, const QString& field) const
{
    PaintedText painted;
    if (field == results_table::popularity) {
        painted.text =
            popularity_text(field_text(row, results_table::popularity), field_text(row, results_table::merchant));
    } else if (field == results_table::price) {
        painted.text = price_text(field_text(row, results_table::price));
    } else if (field == results_table::favourite_state) {
        // For a row with odd favourite text, or a row out of range, the painted text stays empty.
        painted.offset = 5;
        if (row < 0 || row >= rows_.size() || rows_[row].odd_favourite_text) {
        } else if (!rows_[row].favourite) {
            painted.text = favourite_invitation();
            painted.colour = kLinkBlue;
        } else {
            painted.text = favourite_added();
        }
    }
    return painted;
}

} // namespace hh
