#include "watch/price_notice.h"

#include "platform/price_text.h"
#include "store/transaction.h"
#include "watch/notice_ledger.h"
#include "watch/target_price.h"
#include "watch/target_prices.h"

namespace hh {

// The body holds only our own words, "￥" and digits, so a notification service that reads
// markup in bodies needs nothing escaped; the page's texts (name, merchant) go in the
// summary, which services show as plain text.
PriceNotice make_notice(const FavouriteDrop& drop, std::optional<qint64> target_fen)
{
    PriceNotice n;
    n.favourite_id = drop.favourite_id;
    n.price_fen = drop.current_fen;
    n.urgent = target_fen && drop.current_fen <= *target_fen;
    n.summary = drop.merchant.isEmpty() ? drop.product_name
                                        : drop.product_name + QStringLiteral("（") + drop.merchant + QStringLiteral("）");
    const QString stored = fen_text(drop.stored_fen);
    n.body = QStringLiteral("收藏价格") + price_text(stored) + QStringLiteral("，更新价格") +
             current_price_text(stored, fen_text(drop.current_fen)).text;
    if (target_fen)
        n.body += (n.urgent ? QStringLiteral("\n已达到目标价") : QStringLiteral("\n目标价")) + price_text(fen_text(*target_fen));
    return n;
}

QVector<PriceNotice> claim_notices(Database& db, const QVector<FavouriteDrop>& drops, const Clock& clock)
{
    QVector<PriceNotice> out;
    if (drops.isEmpty())
        return out;
    NoticeLedger ledger(db, clock);
    const TargetPrices targets(db);
    WriteTransaction transaction(db);
    for (const FavouriteDrop& drop : drops) {
        if (ledger.record(drop.favourite_id, drop.current_fen))
            out.push_back(make_notice(drop, targets.get(drop.favourite_id)));
    }
    transaction.commit();
    return out;
}

void release_notices(Database& db, const QVector<PriceNotice>& notices)
{
    if (notices.isEmpty())
        return;
    NoticeLedger ledger(db);
    WriteTransaction transaction(db);
    for (const PriceNotice& n : notices)
        ledger.release(n.favourite_id, n.price_fen);
    transaction.commit();
}

} // namespace hh
