#pragma once
// Notices through the desktop's notification service (org.freedesktop.Notifications on the
// session bus). A desktop without a session bus or without the service simply shows
// nothing: that is reported to the caller, never raised as an error.
#include "watch/price_notice.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <functional>

namespace hh {

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Asks for the notice and returns at once; done(true) follows once the service took it,
    // done(false) when there is no bus or no service, on this object's thread. The notice
    // carries a default action, reported by clicked().
    void show(const PriceNotice& notice, std::function<void(bool shown)> done);
    // Waits up to timeout_ms for the service to take the notice: for a program that ends
    // right after. Without any action, since nobody would be left to hear a click.
    bool show_and_wait(const PriceNotice& notice, int timeout_ms);

signals:
    // The default action of one of this object's notices was invoked (the notice clicked).
    void clicked();

private slots:
    // QtDBus subscribes to bus signals by slot name only.
    void on_action_invoked(uint id, const QString& action_key);
    void on_notification_closed(uint id, uint reason);

private:
    QDBusMessage notify_message(const PriceNotice& notice, bool with_default_action) const;

    QDBusConnection bus_;
    QSet<uint> shown_ids_;
};

// What the service is asked, for tests that stand in for it.
namespace notifications {
inline constexpr char service[] = "org.freedesktop.Notifications";
inline constexpr char path[] = "/org/freedesktop/Notifications";
inline constexpr char interface[] = "org.freedesktop.Notifications";
inline constexpr char default_action[] = "default";
} // namespace notifications

} // namespace hh
