/*
 * Decides which favourites' price or back-in-stock notices each channel should send, and claims
 * them in the ledgers inside one write transaction, so a later check sees them as already
 * announced. release_alerts takes back one channel's claims for given notices. alert_needs tells
 * callers whether any rule watches stock returns and which favourites need price history.
 * fetch_lowest_180 returns a map keyed by favourite id, the same shape that claim_alerts reads
 * from context.lowest_180.
 */
#include "watch/alert_claim.h"

#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/page_capture.h"
#include "platform/page_text.h"
#include "settings/price_history.h"
#include "settings/service_address.h"
#include "store/transaction.h"
#include "watch/alert_rules.h"
#include "watch/channel_ledger.h"
#include "watch/notice_ledger.h"
#include "watch/target_price.h"
#include "watch/target_prices.h"

namespace hh {

AlertNeeds alert_needs(Database& db)
{
    AlertNeeds needs;
    const QHash<QString, AlertRule> rules = AlertRules(db).all();
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        // whole_list becomes true if any rule has back_in_stock. With no rules it stays false and
        // history_ids stays empty.
        needs.whole_list = needs.whole_list || it->back_in_stock;
        if (it->needs_history())
            needs.history_ids.insert(it.key());
    }
    return needs;
}

AlertClaim claim_alerts(Database& db, const QVector<FavouriteDrop>& listed, const AlertContext& context,
                        const QStringList& channels)
{
    AlertClaim out;
    // With no rows or no channels, nothing is written and the counts stay zero.
    if (listed.isEmpty() || channels.isEmpty())
        return out;
    const AlertRules rules(db);
    StockStates stock(db);
    // The desktop's older ledger records its rows at the check's moment too.
    const FixedClock moment(context.now_ms);
    NoticeLedger price_ledger(db, moment);
    ChannelLedger ledger(db);
    const TargetPrices targets(db);
    // Local midnight in the context's zone, so sent_today counts what this channel sent since
    // then.
    const qint64 day_start = start_of_local_day_ms(context.now_ms, context.zone);

    // All ledger and stock writes for every row commit together.
    WriteTransaction transaction(db);
    for (const FavouriteDrop& row : listed) {
        const AlertRule rule = rules.get(row.favourite_id);
        const StockStates::State last = stock.get(row.favourite_id);
        // The return event is keyed by when the last stock state began, so each return is
        // announced at most once per channel.
        const QString return_event = notice_event::back_in_stock(last.since_ms);

        AlertFacts facts;
        facts.stored_fen = row.stored_fen;
        facts.current_fen = row.current_fen;
        facts.target_fen = targets.get(row.favourite_id);
        // lowest_180_fen is left unset for favourites whose history was not fetched.
        if (const auto low = context.lowest_180.constFind(row.favourite_id); low != context.lowest_180.constEnd())
            facts.lowest_180_fen = *low;
        facts.availability = row.availability;
        facts.last_availability = last.availability;

        std::optional<PriceNotice> notice;
        bool return_waits = false;
        bool held = false;
        bool capped = false;
        for (const QString& channel : channels) {
            facts.price_announced = ledger.contains(row.favourite_id, row.current_fen, notice_event::price, channel);
            // Table tzjl answers for the desktop's notices from before the per-channel ledger.
            if (channel == notice_channel::desktop)
                facts.price_announced = facts.price_announced || price_ledger.contains(row.favourite_id, row.current_fen);
            facts.return_announced = ledger.contains_event(row.favourite_id, return_event, channel);
            facts.sent_today = ledger.sent_since(row.favourite_id, channel, day_start);

            const AlertDecision decision = decide_alert(rule, facts, context.quiet, context.now_ms, context.zone);
            // If any channel saw a return but did not send it, the stock state is left unchanged,
            // so the return is weighed again on the next check.
            return_waits = return_waits || (decision.back_in_stock && decision.verdict != AlertDecision::Send);
            held = held || decision.verdict == AlertDecision::Held;
            capped = capped || decision.verdict == AlertDecision::Capped;
            if (decision.verdict != AlertDecision::Send)
                continue;
            // One notice per row, created at the first channel that sends and shared by the later
            // ones.
            if (!notice)
                notice = make_alert_notice(row, facts.target_fen, decision);
            // claimed[channel] records the events each channel took, which is what release_alerts
            // reads back.
            QStringList& events = notice->claimed[channel];
            if (decision.price_event) {
                if (channel == notice_channel::desktop)
                    price_ledger.record(row.favourite_id, row.current_fen);
                ledger.record(row.favourite_id, row.current_fen, notice_event::price, channel, context.now_ms);
                events << notice_event::price;
            }
            if (decision.back_in_stock) {
                ledger.record(row.favourite_id, row.current_fen, return_event, channel, context.now_ms);
                events << return_event;
            }
            // Events are merged without duplicates: if desktop claims price and another channel
            // claims price and the return, events become [price, return].
            for (const QString& event : events)
                if (!notice->events.contains(event))
                    notice->events << event;
        }
        if (!return_waits)
            stock.update(row.favourite_id, row.availability, context.now_ms);
        // held and capped count rows, not channels.
        out.held += held ? 1 : 0;
        out.capped += capped ? 1 : 0;
        if (notice)
            out.notices << *notice;
    }
    transaction.commit();
    return out;
}

void release_alerts(Database& db, const QVector<PriceNotice>& notices, const QString& channel)
{
    if (notices.isEmpty())
        return;
    NoticeLedger price_ledger(db);
    ChannelLedger ledger(db);
    WriteTransaction transaction(db);
    for (const PriceNotice& n : notices) {
        for (const QString& event : n.claimed.value(channel)) {
            ledger.release(n.favourite_id, n.price_fen, event, channel);
            // Only desktop price events were also put in the older ledger, so only they are
            // released there.
            if (event == notice_event::price && channel == notice_channel::desktop)
                price_ledger.release(n.favourite_id, n.price_fen);
        }
    }
    transaction.commit();
}

QHash<QString, qint64> fetch_lowest_180(HttpClient& http, const QString& service_host, const QVector<FavouriteDrop>& listed,
                                        const QSet<QString>& ids, qint64 now_ms, const QTimeZone& zone,
                                        const std::atomic_bool* cancel)
{
    QHash<QString, qint64> out;
    for (const FavouriteDrop& row : listed) {
        // The cancel flag is checked before each request, so after cancellation the remaining rows
        // are skipped.
        if (!ids.contains(row.favourite_id) || row.offer_number.isEmpty() || (cancel && *cancel))
            continue;
        const HttpResponse response = http.get(address::price_history(service_host, row.offer_number), cancel);
        // A failed fetch leaves no entry for that favourite.
        if (!response.ok)
            continue;
        PageText page;
        page.set_text(capture_page(response.body, response.content_type));
        std::vector<FenPoint> points;
        for (const PricePoint& p : read_price_history(page, zone))
            if (const auto fen = page_price_fen(p.amount))
                points.push_back({p.at_ms, *fen});
        // Favourites with no lowest price are left out of the map.
        if (const auto lowest = lowest_of_180_days_before(points, row.current_fen, now_ms))
            out.insert(row.favourite_id, *lowest);
    }
    return out;
}

} // namespace hh
