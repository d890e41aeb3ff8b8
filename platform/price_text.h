#pragma once
// The texts the grids write over prices, popularity counts and price changes.
#include <QString>
#include <optional>

namespace hh {

// "￥" + price + ".00" when the price has no ".", else "￥" + price; empty for an empty
// cell and for one that holds no price page_price_fen reads.
QString price_text(const QString& price);

// "销量" + count + "笔" at 淘宝网 and 天猫商城, "评论" + count + "条" at the other five
// merchants, empty for any other merchant or an empty count.
QString popularity_text(const QString& count, const QString& merchant);

// |a - b| computed exactly in decimal, rounded to at most 15 significant digits and
// written without trailing zeros or point; nullopt when either is not a decimal number
// (optional sign, digits, at most one ".").
std::optional<QString> decimal_difference(const QString& a, const QString& b);

struct PriceChange {
    enum Kind { Up, Down, Equal, Invalid };
    Kind kind = Invalid;
    // The text written over the current-price cell; empty for Equal and Invalid, where
    // the cell keeps its standard drawing (the bare current price).
    QString text;
};

// The current-price cell of a favourite, from the price when it was stored and the
// current price. Invalid when either is empty or no price page_price_fen reads.
PriceChange current_price_text(const QString& stored_price, const QString& current_price);

// The lowest and highest price a favourite has had since it was stored, as the favourites
// page writes them; newer pages only, so either may be empty.
struct PriceRange {
    QString lowest;
    QString highest;
    bool operator==(const PriceRange&) const = default;
};

// The tooltip of a favourite's price change: "收藏后最低价：￥89.5" and "收藏后最高价：￥99.5",
// one line each, in the grids' ￥ style. A price that page_price_fen does not read gives
// no line; neither gives an empty text.
QString price_range_tip(const PriceRange& range);

} // namespace hh
