#pragma once
// Table tzqd: every notice sent, per channel (the desktop, a webhook, mail), so each goes
// out once per favourite, event and channel across the client and the watcher, and a day's
// notices per favourite can be counted. Table tzjl keeps answering for the desktop's price
// notices recorded before this one existed.
#include <QLatin1String>

namespace hh::channel_ledger_table {
inline constexpr QLatin1String name{"tzqd"};
inline constexpr QLatin1String favourite_id{"ufid"};   // scnr.ufid
inline constexpr QLatin1String price_fen{"fen"};       // the price announced, whole fen
inline constexpr QLatin1String event{"sj"};            // "price", or "stock:<ms it went out>"
inline constexpr QLatin1String channel{"qd"};          // "desktop", "webhook", "mail"
inline constexpr QLatin1String sent_ms{"fssj"};        // ms since the epoch
} // namespace hh::channel_ledger_table
