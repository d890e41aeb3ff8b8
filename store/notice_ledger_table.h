#pragma once
// Table tzjl: the price-drop notices already sent, one row per favourite and price, so
// the client and the watcher never announce the same drop twice.
#include <QLatin1String>

namespace hh::notice_ledger_table {
inline constexpr QLatin1String name{"tzjl"};
inline constexpr QLatin1String favourite_id{"ufid"};   // scnr.ufid
inline constexpr QLatin1String price_fen{"fen"};       // the announced price, whole fen
inline constexpr QLatin1String sent_time{"tzsj"};      // UTC, ISO 8601 ("…Z"); rows written before were local time without a zone
} // namespace hh::notice_ledger_table
