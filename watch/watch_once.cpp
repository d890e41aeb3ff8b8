/*
 * Runs one check of the watcher: it loads hhbj.ini, opens hhmd.dat and reads the stored account,
 * fetches the service's drop page, claims alerts in the database and then sends them by webhook,
 * mail and desktop, turning each way the check ends into a WatchExit. The account is read before
 * any network access, so a missing account ends the check without contacting the service. Notices
 * are claimed in the database before anything is sent, and a send that fails is released
 * afterwards for its channel, so the next check tries it again. Store errors in each database step
 * become WatchDatabaseProblem.
 */
#include "watch/watch_once.h"

#include "platform/clock.h"
#include "platform/http_client.h"
#include "settings/app_settings.h"
#include "settings/database_key.h"
#include "settings/text_cipher.h"
#include "store/database.h"
#include "watch/alert_claim.h"
#include "watch/channel_ledger.h"
#include "watch/desktop_notifier.h"
#include "watch/drop_page.h"
#include "watch/notice_channels.h"
#include "watch/price_notice.h"
#include "watch/stored_account.h"

#include <QDir>
#include <QFile>

namespace hh {

WatchExit watch_once(QTextStream& log, int notify_timeout_ms, const Clock& clock)
{
    const AppSettings settings = AppSettings::load(QStringLiteral("hhbj.ini"));
    for (const QString& problem : settings.problems())
        log << problem << "\n";
    // The check returns before the database is touched, so even a folder without hhmd.dat exits
    // WatchOk here.
    if (settings.watch_minutes() == 0) {
        log << "watching is off (watch_minutes=0 in hhbj.ini)\n";
        return WatchOk;
    }

    std::unique_ptr<Database> db;
    std::optional<StoredAccount> account;
    // This path is used only in messages; open_database receives the bare name, which resolves
    // against the current directory.
    const QString db_path = QDir::current().filePath(QStringLiteral("hhmd.dat"));
    try {
        QString notice;
        db = open_database(QStringLiteral("hhmd.dat"), settings, &notice);
        if (!notice.isEmpty())
            log << notice << "\n";
        account = stored_account(*db, settings);
    } catch (const StoreError& e) {
        log << "cannot read " << db_path << ": " << e.what() << "\n";
        return WatchDatabaseProblem;
    } catch (const CipherError& e) {
        log << "the stored account cannot be deciphered (cipher_key in hhbj.ini?): " << e.what() << "\n";
        return WatchNoAccount;
    }
    if (!account) {
        log << "no account yet: start the client once while the service is reachable\n";
        return WatchNoAccount;
    }

    AlertNeeds needs;
    try {
        // alert_needs decides whether the whole list is fetched and which ids need price history.
        needs = alert_needs(*db);
    } catch (const StoreError& e) {
        log << "cannot read the alert rules in " << db_path << ": " << e.what() << "\n";
        return WatchDatabaseProblem;
    }
    // Quiet hours that cannot be parsed are logged, a default QuietHours is used in their place,
    // and the check carries on.
    const auto quiet = parse_quiet_hours(settings.quiet_hours());
    if (!quiet)
        log << "quiet_hours in hhbj.ini is not like 22:00-07:00; no hours are quiet\n";

    HttpOptions options;
    options.connect_timeout_s = settings.connect_timeout_s();
    options.stall_timeout_s = settings.stall_timeout_s();
    options.total_timeout_s = settings.download_timeout_s();
    options.max_bytes = settings.page_max_bytes();
    options.ca_file = QFile::encodeName(settings.ca_file());
    HttpClient http(options);
    const DropFetch fetched =
        fetch_drop_page(http, settings.service_host(), account->user, account->password, nullptr, needs.whole_list);
    if (fetched.status == DropFetch::Unreachable) {
        log << "service " << redacted(settings.service_host()) << " unreachable: " << fetched.error << "\n";
        return WatchServiceUnreachable;
    }
    if (fetched.status == DropFetch::NotRecognised) {
        log << "service " << redacted(settings.service_host()) << ": " << fetched.error << "\n";
        return WatchNotRecognised;
    }

    try {
        AlertContext context;
        context.quiet = quiet.value_or(QuietHours{});
        context.now_ms = clock.now_ms();
        // The lowest prices over 180 days are fetched only when some rule asks for history.
        if (!needs.history_ids.isEmpty())
            context.lowest_180 = fetch_lowest_180(http, settings.service_host(), fetched.page.listed, needs.history_ids,
                                                  context.now_ms, context.zone);
        const NoticeChannels channels = notice_channels(settings);
        // claim_alerts records in the database which channels each notice is claimed for before
        // anything is sent; held and capped count the notices kept back.
        const AlertClaim claim = claim_alerts(*db, fetched.page.listed, context, channels.names());
        const QVector<PriceNotice>& notices = claim.notices;
        // The other channels first: each tries a few times, and this program waits for them.
        for (const PriceNotice& n : notices) {
            for (const QString& channel : {notice_channel::webhook, notice_channel::mail}) {
                if (!n.claimed.contains(channel))
                    continue;
                const SendResult sent = channel == notice_channel::webhook
                                            ? send_webhook(channels.webhook, n)
                                            : send_mail_notice(channels.mail, n, context.now_ms);
                log << channel << (sent.ok ? QStringLiteral(": sent: ") : QStringLiteral(": not sent (%1): ").arg(sent.error))
                    << n.summary << "\n";
                // Only this channel's claim is released, so the next check retries the send there
                // while the other channels' claims stand.
                if (!sent.ok)
                    release_alerts(*db, {n}, channel);
            }
        }
        DesktopNotifier notifier;
        QVector<PriceNotice> not_shown;
        for (const PriceNotice& n : notices) {
            if (!n.claimed.contains(notice_channel::desktop))
                continue;
            // Each notice can block for up to notify_timeout_ms.
            const bool shown = notifier.show_and_wait(n, notify_timeout_ms);
            log << (shown ? "notified: " : "not shown (no notification service): ") << n.summary << " "
                << QString(n.body).replace(u'\n', u' ') << "\n";
            if (!shown)
                not_shown << n;
        }
        // A desktop without the service gets no notice and no error; the next check tries again.
        release_alerts(*db, not_shown);
        // The new-notice count subtracts only the desktop notices that were not shown.
        log << "price drops: " << fetched.page.drops.size() << ", new notices: " << (notices.size() - not_shown.size());
        if (claim.held + claim.capped > 0)
            log << ", held back (quiet hours or the day's cap): " << (claim.held + claim.capped);
        log << "\n";
    } catch (const StoreError& e) {
        log << "cannot record the notices in " << db_path << ": " << e.what() << "\n";
        return WatchDatabaseProblem;
    }
    return WatchOk;
}

} // namespace hh
