/*
 * Shows notices through the desktop notification service over D-Bus. Until the service has said
 * whether it shows actions, show() queues notices and asks GetCapabilities once; on_capabilities
 * then sends every queued notice in order, and later ones go straight to notify. Each notice sent
 * through notify keeps its link and offer under the id the service returned, so on_action_invoked
 * can turn a click into a signal, and on_notification_closed drops that entry.
 */
#include "watch/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

namespace hh {
namespace {

// Whether the call surely never reached a notification service: no bus, nobody owning the
// name. Any other failure (above all a reply that came too late or not at all) may follow
// a notice the user already saw, so it counts as shown: a drop is announced at most once.
bool surely_not_shown(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownMethod:
        return true;
    default:
        return false;
    }
}

} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent, int answer_timeout_ms)
    : QObject(parent), bus_(std::move(bus)), answer_timeout_ms_(answer_timeout_ms)
{
    // Without a bus no signals are connected; show() and show_and_wait() then report not shown.
    if (!bus_.isConnected())
        return;
    bus_.connect(QString::fromLatin1(notifications::service), QString::fromLatin1(notifications::path),
                 QString::fromLatin1(notifications::interface), QStringLiteral("ActionInvoked"), this,
                 SLOT(on_action_invoked(uint, QString)));
    bus_.connect(QString::fromLatin1(notifications::service), QString::fromLatin1(notifications::path),
                 QString::fromLatin1(notifications::interface), QStringLiteral("NotificationClosed"), this,
                 SLOT(on_notification_closed(uint, uint)));
}

QDBusMessage DesktopNotifier::notify_message(const PriceNotice& notice, bool with_default_action) const
{
    QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(notifications::service),
                                                    QString::fromLatin1(notifications::path),
                                                    QString::fromLatin1(notifications::interface),
                                                    QStringLiteral("Notify"));
    QStringList actions;
    if (with_default_action) {
        // Actions go as key, label pairs. The default action is always offered here; the two
        // others need a service known to show actions, and value_or(false) leaves them out while
        // that is unknown.
        actions << QString::fromLatin1(notifications::default_action) << QStringLiteral("查看商品降价通知");
        if (service_shows_actions_.value_or(false)) {
            if (!notice.link.isEmpty())
                actions << QString::fromLatin1(notifications::open_product_action) << QStringLiteral("打开商品页面");
            if (!notice.offer_number.isEmpty())
                actions << QString::fromLatin1(notifications::price_history_action) << QStringLiteral("价格走势");
        }
    }
    QVariantMap hints;
    // Urgency is a byte: 1 normal, 2 critical (critical notices stay until dismissed).
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(notice.urgent ? 2 : 1)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("hhbj"));
    // Arguments in the order of the notification spec's Notify: app name, replaces id 0 for a new
    // notice, icon, summary, body, actions, hints, and -1 for the service's own expiry time.
    m << QStringLiteral("禾禾比价软件") << uint(0) << QStringLiteral("hhbj") << notice.summary << notice.body << actions
      << hints << int(-1);
    return m;
}

void DesktopNotifier::show(const PriceNotice& notice, std::function<void(bool shown)> done)
{
    if (!bus_.isConnected()) {
        done(false);
        return;
    }
    // Once the answer is in, even a no, the optional holds a value and notices skip the queue.
    if (service_shows_actions_) {
        notify(notice, std::move(done));
        return;
    }
    // Which actions to offer depends on the service: the first notices wait for its answer.
    waiting_.push_back({notice, std::move(done)});
    // Only one question is asked at a time; later notices just join the queue.
    if (asking_capabilities_)
        return;
    asking_capabilities_ = true;
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        QString::fromLatin1(notifications::service), QString::fromLatin1(notifications::path),
        QString::fromLatin1(notifications::interface), QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask, answer_timeout_ms_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifier::on_capabilities);
}

void DesktopNotifier::on_capabilities(QDBusPendingCallWatcher* watcher)
{
    const QDBusPendingReply<QStringList> reply = *watcher;
    watcher->deleteLater();
    // A reply listing actions makes service_shows_actions_ true; an error or a list without
    // actions makes it false, so only the default action is offered from then on.
    asking_capabilities_ = false;
    // No answer: the default action only, which every service takes.
    service_shows_actions_ = !reply.isError() && reply.value().contains(QStringLiteral("actions"));
    // The queue is taken whole before sending, so waiting_ is empty again while the loop runs.
    const QVector<Waiting> waiting = std::exchange(waiting_, {});
    for (const Waiting& w : waiting)
        notify(w.notice, w.done);
}

void DesktopNotifier::notify(const PriceNotice& notice, std::function<void(bool shown)> done)
{
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify_message(notice, true), answer_timeout_ms_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, done = std::move(done), shown = Shown{notice.link, notice.offer_number, notice.product_name}](
                QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                w->deleteLater();
                if (reply.isError()) {
                    // An error that may follow a shown notice reports it as shown, so the caller
                    // does not send it twice.
                    done(!surely_not_shown(reply.error()));
                    return;
                }
                // The returned id keys what the action handlers need for this notice.
                shown_.insert(reply.value(), shown);
                done(true);
            });
}

bool DesktopNotifier::show_and_wait(const PriceNotice& notice, int timeout_ms)
{
    if (!bus_.isConnected())
        return false;
    // Blocking and without actions, so nothing is kept in shown_ and a click on this notice raises
    // no signal.
    const QDBusMessage reply = bus_.call(notify_message(notice, false), QDBus::Block, timeout_ms);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    return !surely_not_shown(QDBusError(reply));
}

void DesktopNotifier::on_action_invoked(uint id, const QString& action_key)
{
    // The service tells every listener about every notice; only ours count.
    const auto shown = shown_.constFind(id);
    if (shown == shown_.constEnd())
        return;
    // The two extra actions emit only when the notice kept the field they need; the default one
    // always emits clicked.
    if (action_key == QLatin1String(notifications::default_action))
        emit clicked();
    else if (action_key == QLatin1String(notifications::open_product_action) && !shown->link.isEmpty())
        emit open_product_requested(shown->link);
    else if (action_key == QLatin1String(notifications::price_history_action) && !shown->offer_number.isEmpty())
        emit price_history_requested(shown->offer_number, shown->product_name);
}

void DesktopNotifier::on_notification_closed(uint id, uint)
{
    // Closing removes the entry, so shown_ keeps nothing for closed notices.
    shown_.remove(id);
}

} // namespace hh
