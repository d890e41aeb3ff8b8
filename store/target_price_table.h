#pragma once
// Table mbjg: the target price the user set for a favourite. Kept only on this computer,
// keyed by the service's number of the favourite, so it outlives every refetch of scnr.
#include <QLatin1String>

namespace hh::target_price_table {
inline constexpr QLatin1String name{"mbjg"};
inline constexpr QLatin1String favourite_id{"ufid"};   // scnr.ufid
inline constexpr QLatin1String price_fen{"fen"};       // whole fen (hundredths of a yuan)
} // namespace hh::target_price_table
