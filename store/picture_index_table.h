#pragma once
// Table tpb, the picture index: which products of a search word have had their thumbnails
// fetched, so the results grid may draw them. Rows are only added.
#include <QLatin1String>

namespace hh::picture_index_table {
inline constexpr QLatin1String name{"tpb"};
inline constexpr QLatin1String word{"word"};             // the search word
inline constexpr QLatin1String product_code{"tpid"};     // cxnr.cph
inline constexpr QLatin1String offer_number{"bh"};       // as decimal text

} // namespace hh::picture_index_table
