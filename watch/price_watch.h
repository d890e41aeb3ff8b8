#pragma once
// The client's price-drop watch: every watch_minutes it fetches the price-drop page on a
// thread of its own and announces new drops on the desktop. The window's thread only
// starts the fetch and, once the rows are back, records and sends the notices; it never
// waits for the network. Table scnr, the list the user is looking at, is never touched.
#include "platform/clock.h"
#include "watch/alert_rule.h"
#include "watch/drop_page.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

namespace hh {

class AppSettings;
class ChannelSender;
class Database;
class DesktopNotifier;
struct Session;

// How the last check ended, for a status line and for tests.
struct WatchCheck {
    enum Status {
        NoAccount,       // nothing asked: no account yet
        Read,            // the page was read
        Unreachable,
        NotRecognised,
    };
    Status status = NoAccount;
    int drops = 0;       // drops on the page
    int notices = 0;     // new notices under the favourites' rules: handed to the desktop
    int held = 0;        // due, but held back by the quiet hours or the day's cap
    QString error;       // why, when not Read
};

class PriceWatch : public QObject {
    Q_OBJECT
public:
    // db and session belong to the window and outlive this object; the account is taken
    // from the session at each check, so an account received later is used.
    PriceWatch(Database& db, const AppSettings& settings, const Session& session, QObject* parent = nullptr);
    // A fetch still running is told to stop and waited for.
    ~PriceWatch() override;

    // Checks at once and then every watch_minutes; nothing with watch_minutes 0.
    void start();
    void stop();
    // Starts one check unless one is running (then false); returns at once.
    bool check_now();
    bool checking() const { return fetch_ != nullptr; }
    int interval_minutes() const { return minutes_; }
    // The clock that decides quiet hours, the day of a cap and the 180 days of a new low.
    void set_clock(const Clock& clock) { clock_ = &clock; }

signals:
    void check_finished(const hh::WatchCheck& check);
    // A notice of this watch was clicked: the window comes up on the price-drop view.
    void show_price_drops_requested();
    // A notice's "打开商品页面" or "价格走势" action.
    void open_product_requested(const QString& link);
    void price_history_requested(const QString& offer_number, const QString& product_name);

private:
    struct Fetch;
    void finish(quint64 token, const DropFetch& fetched, const QHash<QString, qint64>& lows, const QString& failure);
    void join_fetch();

    Database& db_;
    const Session& session_;
    QString service_host_;
    long connect_timeout_s_;
    long stall_timeout_s_;
    QByteArray ca_file_;   // an https service is checked against these authorities
    long minutes_;
    QuietHours quiet_;
    const Clock* clock_ = &system_clock();
    QTimer timer_;
    DesktopNotifier* notifier_;
    QStringList channels_;             // the desktop's and those set up in hhbj.ini
    ChannelSender* sender_ = nullptr;  // none without a webhook or mail
    std::unique_ptr<Fetch> fetch_;
    quint64 token_ = 0;
};

} // namespace hh

Q_DECLARE_METATYPE(hh::WatchCheck)
