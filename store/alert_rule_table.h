#pragma once
// Table txgz: what a favourite's notices are for, set by the user beside its target price
// (table mbjg). Kept only on this computer, keyed by the service's number of the favourite.
// A favourite without a row is announced on every drop, as before rules existed.
#include <QLatin1String>

namespace hh::alert_rule_table {
inline constexpr QLatin1String name{"txgz"};
inline constexpr QLatin1String favourite_id{"ufid"};      // scnr.ufid
inline constexpr QLatin1String any_drop{"rhjj"};          // 1: every drop
inline constexpr QLatin1String min_drop_fen{"jjje"};      // a drop of at least this many fen; 0: off
inline constexpr QLatin1String min_drop_percent{"jjbl"};  // a drop of at least this many per cent; 0: off
inline constexpr QLatin1String at_target{"dmb"};          // 1: at or below the target price
inline constexpr QLatin1String new_low{"lsxd"};           // 1: below every price of the last 180 days
inline constexpr QLatin1String back_in_stock{"dh"};       // 1: when it can be bought again
inline constexpr QLatin1String on_rise{"zj"};             // 1: also when the price goes up
inline constexpr QLatin1String daily_cap{"mrsx"};         // notices a day at most; 0: no cap
} // namespace hh::alert_rule_table
