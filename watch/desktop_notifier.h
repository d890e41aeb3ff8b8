#pragma once
// Notices through the desktop's notification service (org.freedesktop.Notifications on the
// session bus). A desktop without a session bus or without the service simply shows
// nothing: that is reported to the caller, never raised as an error.
#include "watch/price_notice.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QVector>
#include <functional>
#include <optional>

class QDBusPendingCallWatcher;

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
    // once. The notice carries a default action, reported by clicked(), and, where the
    // service shows actions (its capabilities say so, asked once), "打开商品页面" and "价格走势".
    void show(const PriceNotice& notice, std::function<void(bool shown)> done);
    // Waits up to timeout_ms for the service to take the notice: for a program that ends
    // right after. Without any action, since nobody would be left to hear a click. False
    // only when the notice surely was not shown, as for show().
    bool show_and_wait(const PriceNotice& notice, int timeout_ms);

signals:
    // The default action of one of this object's notices was invoked (the notice clicked).
    void clicked();
    // Its "打开商品页面" action: the product page's address.
    void open_product_requested(const QString& link);
    // Its "价格走势" action: the offer's number and the product's name.
    void price_history_requested(const QString& offer_number, const QString& product_name);

private slots:
    void on_capabilities(QDBusPendingCallWatcher* watcher);
    // QtDBus subscribes to bus signals by slot name only.
    void on_action_invoked(uint id, const QString& action_key);
    void on_notification_closed(uint id, uint reason);

private:
    QDBusMessage notify_message(const PriceNotice& notice, bool with_default_action) const;
    void notify(const PriceNotice& notice, std::function<void(bool shown)> done);

    struct Shown {
        QString link;
        QString offer_number;
        QString product_name;
    };
    struct Waiting {
        PriceNotice notice;
        std::function<void(bool shown)> done;
    };

    QDBusConnection bus_;
    int answer_timeout_ms_;
    QHash<uint, Shown> shown_;
    std::optional<bool> service_shows_actions_;   // unknown until its capabilities are in
    QVector<Waiting> waiting_;                    // notices asked for before that
    bool asking_capabilities_ = false;
};

// What the service is asked, for tests that stand in for it.
namespace notifications {
inline constexpr char service[] = "org.freedesktop.Notifications";
inline constexpr char path[] = "/org/freedesktop/Notifications";
inline constexpr char interface[] = "org.freedesktop.Notifications";
inline constexpr char default_action[] = "default";
inline constexpr char open_product_action[] = "open_product";
inline constexpr char price_history_action[] = "price_history";
} // namespace notifications

} // namespace hh
