#pragma once
// Which drops of a check are announced, and the words of each notice.
#include "platform/clock.h"
#include "watch/drop_page.h"

#include <QString>
#include <QVector>
#include <optional>

namespace hh {

class Database;

struct PriceNotice {
    QString favourite_id;
    qint64 price_fen = 0;   // the price announced: the ledger's key with the id
    bool urgent = false;    // at or below the favourite's target price
    QString summary;        // the product and its merchant: "Apple iPod nano（京东商城）"
    QString body;           // "收藏价格￥120.00，更新价格￥100.00，降价￥20.00", then the target
};

// The notice of one drop. With a target, a second line says whether it is reached:
// "已达到目标价￥105.00" (then the notice is urgent) or "目标价￥90.00".
PriceNotice make_notice(const FavouriteDrop& drop, std::optional<qint64> target_fen);

// The drops not announced yet at their price, recorded as announced in the same write
// transaction that looked for them: another check running at the same time, in this
// program or another, sees them recorded and announces none of them again. One notice per
// favourite and price: the same price is never announced twice, and any other drop (such as
// a later, lower price) is announced again.
// clock: the time each notice is recorded as sent.
QVector<PriceNotice> claim_notices(Database& db, const QVector<FavouriteDrop>& drops,
                                   const Clock& clock = system_clock());

// Forgets the notices the desktop did not show, so a later check tries them again.
void release_notices(Database& db, const QVector<PriceNotice>& notices);

} // namespace hh
