/*
 * Acts as a desktop notification server on the session bus for tests. It uses its own named
 * connection, exports its slots and signals at notifications::path and claims
 * notifications::service. Notify records every call. answer_delay_ms_ decides whether the reply
 * comes at once, after a delay, or never. click and CloseNotification emit the signals a real
 * server would send.
 */
#include "watch/tests/notification_server.h"

#include "watch/desktop_notifier.h"

#include <QTimer>

namespace hh::testing {
namespace {

const QString kConnectionName = QStringLiteral("hhbj-test-notification-server");

} // namespace

NotificationServer::NotificationServer(bool shows_actions)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName)), shows_actions_(shows_actions)
{
    // Stays false if connecting, exporting or claiming the service fails, and each step runs only
    // after the one before it succeeds.
    registered_ = bus_.isConnected() &&
                  bus_.registerObject(QString::fromLatin1(notifications::path), this,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                  bus_.registerService(QString::fromLatin1(notifications::service));
}

NotificationServer::~NotificationServer()
{
    bus_.unregisterService(QString::fromLatin1(notifications::service));
    bus_.unregisterObject(QString::fromLatin1(notifications::path));
    // Dropping the named connection lets the next instance connect under the same name.
    QDBusConnection::disconnectFromBus(kConnectionName);
}

uint NotificationServer::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                                const QString& summary, const QString& body, const QStringList& actions,
                                const QVariantMap& hints, int expire_timeout)
{
    const uint id = next_id_++;
    calls_.push_back({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, id});
    // With no delay the id is returned as the normal reply. Otherwise setDelayedReply makes Qt
    // ignore the returned 0, and the reply is built by hand from the incoming message.
    if (answer_delay_ms_ == 0)
        return id;
    setDelayedReply(true);
    const QDBusMessage reply = message().createReply(id);
    if (answer_delay_ms_ < 0) {
        unanswered_ << reply;   // kept, so the caller sees no error either: only silence
        return 0;
    }
    // A positive delay sends the real id once the timer fires on this object's event loop.
    QTimer::singleShot(answer_delay_ms_, this, [this, reply] { bus_.send(reply); });
    return 0;
}

QStringList NotificationServer::GetCapabilities()
{
    if (!shows_actions_)
        return {QStringLiteral("body")};
    return {QStringLiteral("body"), QStringLiteral("actions")};
}

void NotificationServer::CloseNotification(uint id)
{
    // Emits the fixed reason code 3 for every close.
    emit NotificationClosed(id, 3);
}

void NotificationServer::click(uint id, const QString& action_key)
{
    emit ActionInvoked(id, action_key);
}

} // namespace hh::testing
