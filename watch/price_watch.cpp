#include "watch/price_watch.h"

#include "platform/guarded.h"
#include "platform/http_client.h"
#include "settings/app_settings.h"
#include "settings/session.h"
#include "watch/desktop_notifier.h"
#include "watch/price_notice.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <stdexcept>

namespace hh {

struct PriceWatch::Fetch {
    std::atomic_bool cancel{false};
    std::thread thread;
};

PriceWatch::PriceWatch(Database& db, const AppSettings& settings, const Session& session, QObject* parent)
    : QObject(parent),
      db_(db),
      session_(session),
      service_host_(settings.service_host()),
      connect_timeout_s_(settings.connect_timeout_s()),
      stall_timeout_s_(settings.stall_timeout_s()),
      ca_file_(QFile::encodeName(settings.ca_file())),
      minutes_(settings.watch_minutes()),
      notifier_(new DesktopNotifier(QDBusConnection::sessionBus(), this))
{
    connect(&timer_, &QTimer::timeout, this, [this] { guarded([this] { check_now(); }); });
    connect(notifier_, &DesktopNotifier::clicked, this, &PriceWatch::show_price_drops_requested);
}

PriceWatch::~PriceWatch()
{
    if (fetch_)
        fetch_->cancel = true;
    join_fetch();
}

void PriceWatch::join_fetch()
{
    if (fetch_ && fetch_->thread.joinable())
        fetch_->thread.join();
    fetch_.reset();
}

void PriceWatch::start()
{
    if (minutes_ <= 0)
        return;
    // A timer counts milliseconds in an int: about 24 days at most.
    timer_.start(std::chrono::minutes(std::min(minutes_, 24L * 24 * 60)));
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
    if (fetch_)
        return false;
    if (session_.acct_user.isEmpty() || session_.acct_pass.isEmpty()) {
        emit check_finished(WatchCheck{});
        return true;
    }
    const quint64 token = ++token_;
    fetch_ = std::make_unique<Fetch>();
    HttpOptions options;
    options.connect_timeout_s = connect_timeout_s_;
    options.stall_timeout_s = stall_timeout_s_;
    options.ca_file = ca_file_;
    // The thread gets copies only; its answer comes back to this object's thread.
    fetch_->thread = std::thread([this, token, options, cancel = &fetch_->cancel, host = service_host_,
                                  user = session_.acct_user, pass = session_.acct_pass] {
        DropFetch fetched;
        QString failure;   // not a network answer: the HTTP layer itself failed
        try {
            HttpClient http(options);
            fetched = fetch_drop_page(http, host, user, pass, cancel);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            this, [this, token, fetched, failure] { finish(token, fetched, failure); }, Qt::QueuedConnection);
    });
    return true;
}

void PriceWatch::finish(quint64 token, const DropFetch& fetched, const QString& failure)
{
    // The thread has posted its last word; it is joined before anything can start another.
    join_fetch();
    if (token != token_)
        return;
    guarded([&] {
        // Reported where the window reports every failure, not hidden in a check's status.
        if (!failure.isEmpty())
            throw std::runtime_error("price-drop check: " + failure.toStdString());
        WatchCheck check;
        check.error = fetched.error;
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
        check.drops = int(fetched.page.drops.size());
        const QVector<PriceNotice> notices = claim_notices(db_, fetched.page.drops);
        check.notices = int(notices.size());
        for (const PriceNotice& notice : notices) {
            notifier_->show(notice, [this, notice](bool shown) {
                if (!shown)
                    guarded([&] { release_notices(db_, {notice}); });
            });
        }
        emit check_finished(check);
    });
}

} // namespace hh
