#pragma once
// Table tpb, the picture index: which products of a search word have had their thumbnails
// fetched, so the results grid may draw them. Rows are only added.
#include <QLatin1String>
#include <QString>

namespace hh::picture_index_table {
inline constexpr QLatin1String name{"tpb"};
inline constexpr QLatin1String word{"word"};             // the search word
inline constexpr QLatin1String product_code{"tpid"};     // cxnr.cph
inline constexpr QLatin1String offer_number{"bh"};       // as decimal text

// The rows of one word, bound as the one parameter.
inline QString select_of_word()
{
    return QStringLiteral("select * from %1 where %2=?").arg(name, word);
}
} // namespace hh::picture_index_table
