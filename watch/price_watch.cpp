/*
 * Runs the price-drop check on a timer or on demand. Each check starts one worker thread that gets
 * only copies: the connection options, host, account, rule needs and start time. The worker
 * fetches the drop page and, when a rule needs them, 180-day lows, then posts everything back to
 * finish on this object's thread with a queued call. finish joins the worker and drops answers
 * whose token is stale, because stop or a newer check raised token_. It then claims alerts in the
 * database and hands each notice to the desktop notifier and, when one exists, the channel sender.
 * fetch_ is set from check_now until finish or the destructor joins the worker, and check_now
 * refuses to start while it is set.
 */
#include "watch/price_watch.h"

#include "platform/guarded.h"
#include "platform/http_client.h"
#include "settings/app_settings.h"
#include "settings/session.h"
#include "watch/alert_claim.h"
#include "watch/channel_sender.h"
#include "watch/desktop_notifier.h"
#include "watch/notice_channels.h"
#include "watch/price_notice.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <stdexcept>

namespace hh {

// One running check. cancel is handed to the fetch functions by pointer, so the Fetch must outlive
// the worker; join_fetch joins the thread before destroying it.
struct PriceWatch::Fetch {
    std::atomic_bool cancel{false};
    std::thread thread;
};

// Settings are copied here, so later changes to them are not seen. Quiet-hours text that does not
// parse falls back to a default-constructed QuietHours. The notifier is a child of this object.
PriceWatch::PriceWatch(Database& db, const AppSettings& settings, const Session& session, QObject* parent)
    : QObject(parent),
      db_(db),
      session_(session),
      service_host_(settings.service_host()),
      connect_timeout_s_(settings.connect_timeout_s()),
      stall_timeout_s_(settings.stall_timeout_s()),
      ca_file_(QFile::encodeName(settings.ca_file())),
      minutes_(settings.watch_minutes()),
      quiet_(parse_quiet_hours(settings.quiet_hours()).value_or(QuietHours{})),
      notifier_(new DesktopNotifier(QDBusConnection::sessionBus(), this))
{
    // A tick while a check is still running only gets false back from check_now, so that tick is
    // skipped, not queued.
    connect(&timer_, &QTimer::timeout, this, [this] { guarded([this] { check_now(); }); });
    connect(notifier_, &DesktopNotifier::clicked, this, &PriceWatch::show_price_drops_requested);
    connect(notifier_, &DesktopNotifier::open_product_requested, this, &PriceWatch::open_product_requested);
    connect(notifier_, &DesktopNotifier::price_history_requested, this, &PriceWatch::price_history_requested);
    // channels_ lists every channel a notice may be claimed for. claim_alerts records a claim per
    // channel.
    const NoticeChannels channels = notice_channels(settings);
    channels_ = channels.names();
    // A sender is made only when there is more than the desktop's channel, so sender_ stays null
    // for a desktop-only setup. finish tests for that before sending.
    if (channels_.size() > 1) {
        sender_ = new ChannelSender(channels, RetryPolicy{}, this);
        // Only the failing channel's claim is released; the claims of channels that did take the
        // notice stay recorded.
        connect(sender_, &ChannelSender::sent, this,
                [this](const PriceNotice& notice, const QString& channel, const SendResult& result) {
                    // A channel that did not take the notice gets it again with the next check.
                    if (!result.ok)
                        guarded([&] { release_alerts(db_, {notice}, channel); });
                });
    }
}

PriceWatch::~PriceWatch()
{
    // Setting cancel before the join lets a fetch in progress stop early instead of running on to
    // its own timeouts.
    if (fetch_)
        fetch_->cancel = true;
    join_fetch();
}

// Joins only a thread that is still joinable, and always clears fetch_, so checking() is false
// afterwards and check_now may start again.
void PriceWatch::join_fetch()
{
    if (fetch_ && fetch_->thread.joinable())
        fetch_->thread.join();
    fetch_.reset();
}

void PriceWatch::start()
{
    // Zero or a negative interval means no timer and no first check either.
    if (minutes_ <= 0)
        return;
    // A timer counts milliseconds in an int: about 24 days at most.
    timer_.start(std::chrono::minutes(std::min(minutes_, 24L * 24 * 60)));
    // The first check runs at once rather than one interval later.
    check_now();
}

void PriceWatch::stop()
{
    timer_.stop();
    // Whatever is on its way now is dropped when it arrives.
    ++token_;
    if (fetch_)
        fetch_->cancel = true;
}

bool PriceWatch::check_now()
{
    // false tells the caller a check is already under way; nothing is started.
    if (fetch_)
        return false;
    if (session_.acct_user.isEmpty() || session_.acct_pass.isEmpty()) {
        // Without both name and password the check ends at once with status NoAccount. No thread
        // is made and checking() stays false.
        emit check_finished(WatchCheck{});
        return true;
    }
    // The token is raised before the worker exists, so only this worker's answer can match token_
    // in finish.
    const quint64 token = ++token_;
    // The rules are read here, on the database's thread; the worker gets what they ask for.
    const AlertNeeds needs = alert_needs(db_);
    // The 180-day window for new lows is measured from the moment the check started, not from when
    // the answer arrives.
    const qint64 now_ms = clock_->now_ms();
    // The cancel pointer below points into this Fetch, which therefore lives until the worker is
    // joined.
    fetch_ = std::make_unique<Fetch>();
    HttpOptions options;
    options.connect_timeout_s = connect_timeout_s_;
    options.stall_timeout_s = stall_timeout_s_;
    options.ca_file = ca_file_;
    // The thread gets copies only; its answer comes back to this object's thread.
    fetch_->thread = std::thread([this, token, options, cancel = &fetch_->cancel, host = service_host_,
                                  user = session_.acct_user, pass = session_.acct_pass, needs, now_ms] {
        DropFetch fetched;
        QHash<QString, qint64> lows;
        QString failure;   // not a network answer: the HTTP layer itself failed
        try {
            HttpClient http(options);
            fetched = fetch_drop_page(http, host, user, pass, cancel, needs.whole_list);
            // Lows are fetched only when the page was read and some rule needs history; otherwise
            // lows stays empty.
            if (fetched.status == DropFetch::Read && !needs.history_ids.isEmpty())
                lows = fetch_lowest_180(http, host, fetched.page.listed, needs.history_ids, now_ms,
                                        QTimeZone::systemTimeZone(), cancel);
        } catch (const std::exception& e) {
            // Whatever was fetched before the throw is still posted, but finish rejects the whole
            // answer when failure is set.
            failure = QString::fromUtf8(e.what());
        }
        // The queued call runs finish on this object's thread with copies of the results. The
        // worker thread then returns.
        QMetaObject::invokeMethod(
            this, [this, token, fetched, lows, failure] { finish(token, fetched, lows, failure); }, Qt::QueuedConnection);
    });
    return true;
}

void PriceWatch::finish(quint64 token, const DropFetch& fetched, const QHash<QString, qint64>& lows,
                        const QString& failure)
{
    // The thread has posted its last word; it is joined before anything can start another.
    join_fetch();
    // A stale token, from stop or from a check started after this one, means the answer is dropped
    // without claims or signals.
    if (token != token_)
        return;
    guarded([&] {
        // Reported where the window reports every failure, not hidden in a check's status.
        if (!failure.isEmpty())
            throw std::runtime_error("price-drop check: " + failure.toStdString());
        WatchCheck check;
        check.error = fetched.error;
        // The fetch never yields NoAccount, so each of its three statuses maps to the WatchCheck
        // status of the same name.
        switch (fetched.status) {
        case DropFetch::Unreachable:
            check.status = WatchCheck::Unreachable;
            break;
        case DropFetch::NotRecognised:
            check.status = WatchCheck::NotRecognised;
            break;
        case DropFetch::Read:
            check.status = WatchCheck::Read;
            break;
        }
        // drops counts only the page's drops, but claims are made on the whole listed page,
        // because rules such as a return to stock apply to rows that did not drop.
        check.drops = int(fetched.page.drops.size());
        AlertContext context;
        context.quiet = quiet_;
        // Quiet hours and the day's cap are judged at arrival time, which can be later than the
        // check's start.
        context.now_ms = clock_->now_ms();
        context.lowest_180 = lows;
        const AlertClaim claim = claim_alerts(db_, fetched.page.listed, context, channels_);
        check.notices = int(claim.notices.size());
        // held reports notices held by quiet hours and by the day's cap together.
        check.held = claim.held + claim.capped;
        for (const PriceNotice& notice : claim.notices) {
            // A notice not claimed for the desktop is not shown, even though it is counted in
            // check.notices.
            if (notice.claimed.contains(notice_channel::desktop))
                notifier_->show(notice, [this, notice](bool shown) {
                    // A notice the desktop did not show has its claim released, so a later check
                    // offers it again.
                    if (!shown)
                        guarded([&] { release_alerts(db_, {notice}); });
                });
            // Webhook and mail go out only through sender_, and only for channels this notice was
            // actually claimed for.
            for (const QString& channel : {notice_channel::webhook, notice_channel::mail})
                if (sender_ && notice.claimed.contains(channel))
                    sender_->send(notice, channel, context.now_ms);
        }
        emit check_finished(check);
    });
}

} // namespace hh
