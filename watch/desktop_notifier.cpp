#include "watch/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace hh {

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus))
{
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
    if (with_default_action)
        actions << QString::fromLatin1(notifications::default_action) << QStringLiteral("查看商品降价通知");
    QVariantMap hints;
    // Urgency is a byte: 1 normal, 2 critical (critical notices stay until dismissed).
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(notice.urgent ? 2 : 1)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("hhbj"));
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
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify_message(notice, true)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, done = std::move(done)](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        if (reply.isError()) {
            done(false);
            return;
        }
        shown_ids_.insert(reply.value());
        done(true);
    });
}

bool DesktopNotifier::show_and_wait(const PriceNotice& notice, int timeout_ms)
{
    if (!bus_.isConnected())
        return false;
    const QDBusMessage reply = bus_.call(notify_message(notice, false), QDBus::Block, timeout_ms);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void DesktopNotifier::on_action_invoked(uint id, const QString& action_key)
{
    // The service tells every listener about every notice; only ours count.
    if (shown_ids_.contains(id) && action_key == QLatin1String(notifications::default_action))
        emit clicked();
}

void DesktopNotifier::on_notification_closed(uint id, uint)
{
    shown_ids_.remove(id);
}

} // namespace hh
