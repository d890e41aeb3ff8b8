#pragma once
// One check's notices under each favourite's rule: which are due, held back by the quiet
// hours or over the day's cap, recorded as sent in the same write transaction that looked
// for them, so another check running at the same time (in this program or another) sends
// none of them again.
#include "watch/alert_rule.h"
#include "watch/channel_ledger.h"
#include "watch/drop_page.h"
#include "watch/price_notice.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <QVector>

#include <atomic>

namespace hh {

class Database;
class HttpClient;

struct AlertContext {
    QuietHours quiet;
    qint64 now_ms = 0;
    QTimeZone zone = QTimeZone::systemTimeZone();
    // The lowest price of the last 180 days before the current one, by favourite id, for
    // the favourites whose rule asks for new lows; the others are left out.
    QHash<QString, qint64> lowest_180;
};

struct AlertClaim {
    QVector<PriceNotice> notices;   // to send now, each on the channels it was claimed for
    int held = 0;                   // due, held back by the quiet hours
    int capped = 0;                 // due, over the day's cap
};

// What a check has to fetch for the rules as they stand (read on the thread that owns
// the database, before the fetch).
struct AlertNeeds {
    bool whole_list = false;        // a rule asks for returns to stock
    QSet<QString> history_ids;      // favourites whose rule asks for new lows
};
AlertNeeds alert_needs(Database& db);

// The favourites listed on the page, each decided by its rule on each channel (the quiet
// hours, the cap and what was announced are each channel's own); stock states are kept
// for the next check (a return held back on any channel stays out of stock here, so it
// is not lost). channels: notice_channel names, the desktop's by default.
AlertClaim claim_alerts(Database& db, const QVector<FavouriteDrop>& listed, const AlertContext& context,
                        const QStringList& channels = {notice_channel::desktop});

// Forgets what the notices claimed on one channel, which did not take them, so a later
// check tries them again there.
void release_alerts(Database& db, const QVector<PriceNotice>& notices, const QString& channel = notice_channel::desktop);

// The lowest price of the last 180 days before the current one, for each listed favourite
// among ids, from the offer's history page; a page that cannot be had leaves it out (no
// new low is then claimed for it).
QHash<QString, qint64> fetch_lowest_180(HttpClient& http, const QString& service_host, const QVector<FavouriteDrop>& listed,
                                        const QSet<QString>& ids, qint64 now_ms, const QTimeZone& zone,
                                        const std::atomic_bool* cancel = nullptr);

} // namespace hh
