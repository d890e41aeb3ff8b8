#pragma once
// A small stand-in for the desktop's notification service, on a connection of its own to
// the session bus (the private bus of dbus-run-session in the tests): it records every
// Notify call and can click a notice by sending ActionInvoked.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

namespace hh::testing {

class NotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app_name;
        uint replaces_id = 0;
        QString app_icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expire_timeout = 0;
        uint id = 0;   // what the call was answered with
        int urgency() const { return hints.value(QStringLiteral("urgency")).toInt(); }
    };

    // shows_actions: whether its capabilities list "actions" (buttons on a notice).
    explicit NotificationServer(bool shows_actions = true);
    ~NotificationServer() override;
    bool registered() const { return registered_; }
    const QVector<Call>& calls() const { return calls_; }
    // Sends ActionInvoked for the notice, as a click on it does.
    void click(uint id, const QString& action_key = QStringLiteral("default"));
    // How later Notify calls are answered: at once (0), after the given milliseconds, or
    // never (a negative delay: the service takes the notice and then hangs). The call is
    // recorded when it arrives either way.
    void set_answer_delay_ms(int ms) { answer_delay_ms_ = ms; }

public slots:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);

signals:
    void ActionInvoked(uint id, const QString& action_key);
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    bool registered_ = false;
    bool shows_actions_ = true;
    QVector<Call> calls_;
    uint next_id_ = 1;
    int answer_delay_ms_ = 0;
    QVector<QDBusMessage> unanswered_;
};

} // namespace hh::testing
