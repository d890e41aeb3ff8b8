#pragma once
// Prices as the service's pages write them, read strictly: every page reader (results,
// favourites, price drops, history) and every text made from a stored price goes through
// here, so a cell such as "NaN", "inf", "-5", "1e308" or a half-decoded "1�2" is never
// taken for a price.
#include <QString>
#include <optional>

namespace hh {

// The most digits before the point a price may have: anything from a billion yuan up is
// no price a shop asks, and it keeps every price exact in fen and in a double.
constexpr int kMaxPriceWholeDigits = 9;

// Plain ASCII digits, optionally "." and one or two digits, no sign, fewer than
// kMaxPriceWholeDigits + 1 digits before the point; blanks around it are ignored. The
// price in fen (hundredths of a yuan), or nullopt for anything else.
std::optional<qint64> page_price_fen(const QString& text);

// Whether a cell holds a price page_price_fen reads.
inline bool readable_price(const QString& text) { return page_price_fen(text).has_value(); }

// The short form pages use: "199", "199.5", "199.05"; price_text() of it gives the grid's
// "￥199.00", "￥199.5", "￥199.05".
QString fen_text(qint64 fen);

} // namespace hh
