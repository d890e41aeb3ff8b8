#pragma once
// Table kczt: the availability each favourite had when a check last saw it, so a check can
// tell an offer that came back from one that never left.
#include <QLatin1String>

namespace hh::stock_state_table {
inline constexpr QLatin1String name{"kczt"};
inline constexpr QLatin1String favourite_id{"ufid"};   // scnr.ufid
inline constexpr QLatin1String state{"zt"};            // as the page writes it: "out_of_stock", ...
inline constexpr QLatin1String since_ms{"sj"};         // when it was first seen so, ms since the epoch
} // namespace hh::stock_state_table
