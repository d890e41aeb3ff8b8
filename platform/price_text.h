#pragma once
// The texts the grids write over prices, popularity counts and price changes.
#include <QString>
#include <optional>

namespace hh {

// "￥" + jg + ".00" when jg has no ".", else "￥" + jg; empty stays empty.
QString price_text(const QString& jg);

// "销量" + rc + "笔" at 淘宝网 and 天猫商城, "评论" + rc + "条" at the other five merchants,
// empty for any other merchant or an empty count.
QString popularity_text(const QString& rc, const QString& sjlx);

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

// The current-price cell of a favourite: stored price scjg, current price gxjg.
// Invalid when gxjg is empty, when scjg is empty, or when either is no decimal number.
PriceChange current_price_text(const QString& scjg, const QString& gxjg);

} // namespace hh
