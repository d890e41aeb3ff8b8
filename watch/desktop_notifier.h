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
    // answer_timeout_ms: how long show() waits for the service's answer.
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr,
                             int answer_timeout_ms = 25000);

    // Asks for the notice and returns at once; done(false) follows, on this object's thread,
    // only when the notice surely was not shown (no bus, no service on it); done(true) once
    // the service took it, and also when its answer is late, missing or an error of its
    // own, since the user may have seen the notice all the same: a notice goes out at most
    // once. The notice carries a default action, reported by clicked().
    void show(const PriceNotice& notice, std::function<void(bool shown)> done);
    // Waits up to timeout_ms for the service to take the notice: for a program that ends
    // right after. Without any action, since nobody would be left to hear a click. False
    // only when the notice surely was not shown, as for show().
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
    int answer_timeout_ms_;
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
