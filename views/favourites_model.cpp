/*
 * Answers GridModel's per-field hooks from a vector of FavouriteRow. field_text maps table field
 * names, case-insensitively, to row members, and the display, painted, tip and mark hooks read
 * through it. Per-favourite state kept beside the rows (price ranges, out-of-stock ids, the
 * thumbnails-loading flag) signals only the affected column through column_changed when it is
 * replaced. Rows change either by a full reset in set_rows or by removing a single row.
 */
#include "favourites_model.h"

#include "grid_roles.h"

#include "platform/page_price.h"
#include "platform/price_text.h"
#include "store/favourites_store.h"
#include "store/favourites_table.h"

#include <QFont>

namespace hh {
namespace {

// kRow is the background of every row, kLinkBlue colours the clickable columns, and the current
// price is painted kPriceRose when it rose and kPriceFell when it fell.
const QColor kRow(0xEE, 0xF7, 0xFF);
const QColor kLinkBlue(0x00, 0x00, 0xFF);
const QColor kPriceRose(0xFF, 0x00, 0x00);
const QColor kPriceFell(0x00, 0x80, 0x00);

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;

// Built anew each time it is asked for; only the current price column uses it.
QFont current_price_font()
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(15);
    font.setBold(true);
    return font;
}

} // namespace

QVector<GridColumn> FavouritesModel::designed_columns()
{
    namespace field = favourites_table;
    // Eight columns, each with its field, title, title tip (empty for the last five), width in
    // pixels and alignment; the final flag is false for all of them.
    return {
        {field::picture_text, "图片", "点击下面的小图片可以浏览大图片", 77, kCentre, false},
        {field::product_name, "商品名称", "点击下面的商品名称可以进入各大电商页面", 300, kLeft, false},
        {field::comparison_text, "精准", "点击精准比价可以获取更详细的比价信息", 80, kCentre, false},
        {field::stored_time, "收藏时间", "", 150, kCentre, false},
        {field::stored_price, "收藏价格", "", 80, kCentre, false},
        {field::current_price, "更新价格", "", 80, kCentre, false},
        {field::merchant, "商家", "", 80, kCentre, false},
        {field::delete_text, "操作", "", 70, kCentre, false},
    };
}

FavouritesModel::FavouritesModel(QObject* parent)
    : GridModel(designed_columns(), {favourites_table::product_code, favourites_table::picture_text}, parent)
{
}

void FavouritesModel::set_rows(QVector<FavouriteRow> rows)
{
    // A reset rather than per-row signals, because the whole list is replaced.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int FavouritesModel::row_of(const QString& favourite_id) const
{
    // A linear scan; when ids repeat, the first row wins.
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_[r].favourite_id == favourite_id)
            return r;
    return -1;
}

void FavouritesModel::remove_row(int row)
{
    // An out-of-range row is ignored, so a stale row number does nothing.
    if (row < 0 || row >= rows_.size())
        return;
    beginRemoveRows({}, row, row);
    rows_.remove(row);
    endRemoveRows();
}

int FavouritesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QString FavouritesModel::field_text(int row, const QString& field) const
{
    if (row < 0 || row >= rows_.size())
        return {};
    namespace f = favourites_table;
    const FavouriteRow& r = rows_[row];
    // Field names match regardless of case, so a name in any case finds its member.
    const auto is = [&](QLatin1String name) { return field.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(f::favourite_id))
        return r.favourite_id;
    if (is(f::user))
        return r.user;
    if (is(f::offer_id))
        return r.offer_id;
    if (is(f::product_code))
        return r.product_code;
    if (is(f::product_name))
        return r.product_name;
    if (is(f::thumbnail_url))
        return r.thumbnail_url;
    if (is(f::large_picture_url))
        return r.large_picture_url;
    if (is(f::stored_time))
        return r.stored_time;
    if (is(f::stored_price))
        return r.stored_price;
    if (is(f::current_price))
        return r.current_price;
    if (is(f::product_link))
        return r.product_link;
    if (is(f::merchant))
        return r.merchant;
    // What the table stores in every row of a list; the picture column holds nothing.
    if (is(f::delete_text))
        return delete_favourite_text();
    if (is(f::comparison_text))
        return comparison_invitation();
    return {};
}

void FavouritesModel::set_column_colours()
{
    // Only these three columns get link blue; the others keep their colour.
    set_column_colour(column_of(favourites_table::product_name), kLinkBlue);
    set_column_colour(column_of(favourites_table::comparison_text), kLinkBlue);
    set_column_colour(column_of(favourites_table::delete_text), kLinkBlue);
}

QColor FavouritesModel::row_colour(int) const
{
    return kRow;
}

void FavouritesModel::set_price_ranges(QHash<QString, PriceRange> ranges)
{
    price_ranges_ = std::move(ranges);
    // column_of gives a negative value when the field has no column, and the refresh is skipped
    // then. The whole column is refreshed because any row's tip may have changed.
    if (const int price = column_of(favourites_table::current_price); price >= 0)
        column_changed(price);
}

QString FavouritesModel::cell_tip(int row, const QString& field) const
{
    // Only the current price cell has a tip; an empty map skips the id lookup.
    if (field != favourites_table::current_price || price_ranges_.isEmpty())
        return {};
    // Looked up by the row's favourite id; a favourite without a range gets no tip.
    const auto range = price_ranges_.constFind(field_text(row, favourites_table::favourite_id));
    return range == price_ranges_.cend() ? QString() : price_range_tip(*range);
}

void FavouritesModel::set_out_of_stock(QSet<QString> favourite_ids)
{
    out_of_stock_ = std::move(favourite_ids);
    if (const int price = column_of(favourites_table::current_price); price >= 0)
        column_changed(price);
}

QString FavouritesModel::cell_mark(int row, const QString& field) const
{
    if (field != favourites_table::current_price || out_of_stock_.isEmpty() ||
        !out_of_stock_.contains(field_text(row, favourites_table::favourite_id)))
        return {};
    return QStringLiteral("缺货");
}

QVariant FavouritesModel::column_font(const QString& field) const
{
    return field == favourites_table::current_price ? QVariant(current_price_font()) : QVariant();
}

void FavouritesModel::set_thumbnails_loading(bool loading)
{
    // An unchanged flag sends no change signal.
    if (loading == thumbnails_loading_)
        return;
    thumbnails_loading_ = loading;
    // The picture column is refreshed so its placeholder appears or goes.
    column_changed(column_of(favourites_table::picture_text));
}

QVariant FavouritesModel::data(const QModelIndex& index, int role) const
{
    // The placeholder replaces the display text only while loading, only in the picture column,
    // only for a row with a product code, and only while the base model gives no valid
    // ThumbPathRole. Once a path exists, the base's display applies.
    if (role == Qt::DisplayRole && thumbnails_loading_ && index.isValid() &&
        index.column() == column_of(favourites_table::picture_text) &&
        !field_text(index.row(), favourites_table::product_code).isEmpty() &&
        !GridModel::data(index, ThumbPathRole).isValid())
        return QStringLiteral("加载中…");
    return GridModel::data(index, role);
}

bool FavouritesModel::may_draw_thumbnail(const QString&) const
{
    return true;   // no picture index for favourites
}

QString FavouritesModel::display_text(int row, const QString& field) const
{
    const QString text = field_text(row, field);
    // A price stored before prices were read strictly may be anything: it is not shown.
    if ((field == favourites_table::stored_price || field == favourites_table::current_price) && !readable_price(text))
        return {};
    return text;
}

GridModel::PaintedText FavouritesModel::painted_text(int row, const QString& field) const
{
    PaintedText painted;
    // Only the two price fields get painted text; any other field returns a default PaintedText.
    if (field == favourites_table::stored_price) {
        painted.text = price_text(field_text(row, favourites_table::stored_price));
    } else if (field == favourites_table::current_price) {
        // The current price is judged against the stored price: current_price_text gives the text
        // and whether it went up or down. Any other kind keeps PaintedText's default colour.
        const PriceChange change = current_price_text(field_text(row, favourites_table::stored_price),
                                                      field_text(row, favourites_table::current_price));
        painted.text = change.text;
        if (change.kind == PriceChange::Up)
            painted.colour = kPriceRose;
        else if (change.kind == PriceChange::Down)
            painted.colour = kPriceFell;
    }
    return painted;
}

} // namespace hh
