// The whole way of a price drop to the desktop, run under dbus-run-session with a
// notification service of our own on the private session bus: the bundled service lowers a
// favourite's price, and the watcher (or the client's watch) announces it once.
#include "platform/price_text.h"
#include "settings/app_settings.h"
#include "settings/session.h"
#include "store/favourites_table.h"
#include "store/rows.h"
#include "platform/clock.h"
#include "testing/loopback_server.h"
#include "testing/service_pages.h"
#include "watch/alert_rules.h"
#include "watch/desktop_notifier.h"
#include "watch/notice_ledger.h"
#include "watch/price_watch.h"
#include "watch/target_price.h"
#include "watch/target_prices.h"
#include "watch/tests/notification_server.h"
#include "watch/tests/watch_rig.h"
#include "watch/watch_once.h"

#include <QDateTime>
#include <QTimeZone>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>

#include <optional>

using namespace hh;
using namespace hh::testing;

namespace {

class WatchOnTheBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only a private bus: a developer's desktop must not see the tests' notices.
        if (!qEnvironmentVariableIsSet("HHBJ_PRIVATE_SESSION_BUS"))
            GTEST_SKIP() << "runs only under dbus-run-session (ctest -R watch_dbus_e2e)";
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

TEST_F(WatchOnTheBus, TheWatcherAnnouncesADropOnceAndUrgentlyAtTheTarget)
{
    WatchRig rig;
    const WatchRig::Favourite fav = rig.add_favourite("ipod");
    const qint64 stored = *page_price_fen(fav.stored_price);
    ASSERT_GT(stored, 300);

    // The price is unchanged: nothing to say.
    {
        NotificationServer server;
        ASSERT_TRUE(server.registered());
        const WatcherRun run = run_watcher(rig.dir.path(), env);
        EXPECT_EQ(run.code, WatchOk) << run.log.toStdString();
        EXPECT_TRUE(server.calls().isEmpty());
    }

    // Without a notification service on the bus: no notice, no error, nothing recorded.
    const QString lower = fen_text(stored - 200);
    rig.set_price(fav.product_code, lower);
    {
        const WatcherRun run = run_watcher(rig.dir.path(), env);
        EXPECT_EQ(run.code, WatchOk) << run.log.toStdString();
        EXPECT_TRUE(run.log.contains("not shown")) << run.log.toStdString();
    }

    NotificationServer server;
    ASSERT_TRUE(server.registered());
    WatcherRun run = run_watcher(rig.dir.path(), env);
    EXPECT_EQ(run.code, WatchOk) << run.log.toStdString();
    ASSERT_EQ(server.calls().size(), 1) << run.log.toStdString();
    const NotificationServer::Call& call = server.calls()[0];
    EXPECT_EQ(call.app_name, QStringLiteral("禾禾比价软件"));
    EXPECT_EQ(call.summary, fav.product_name + QStringLiteral("（") + fav.merchant + QStringLiteral("）"));
    EXPECT_EQ(call.body, QStringLiteral("收藏价格") + price_text(fav.stored_price) + QStringLiteral("，更新价格") +
                             current_price_text(fav.stored_price, lower).text);
    EXPECT_TRUE(call.body.contains(QStringLiteral("降价￥2"))) << call.body.toStdString();
    EXPECT_EQ(call.urgency(), 1);
    EXPECT_TRUE(call.actions.isEmpty());   // the watcher is gone before anyone could click

    // The same drop is not announced by a second run.
    run = run_watcher(rig.dir.path(), env);
    EXPECT_EQ(run.code, WatchOk) << run.log.toStdString();
    EXPECT_EQ(server.calls().size(), 1);

    // A target above the next, lower price makes that notice urgent.
    TargetPrices(*rig.db).set(fav.favourite_id, stored - 250);
    const QString lowest = fen_text(stored - 300);
    rig.set_price(fav.product_code, lowest);
    run = run_watcher(rig.dir.path(), env);
    EXPECT_EQ(run.code, WatchOk) << run.log.toStdString();
    ASSERT_EQ(server.calls().size(), 2);
    EXPECT_EQ(server.calls()[1].urgency(), 2);
    EXPECT_TRUE(server.calls()[1].body.endsWith(QStringLiteral("\n已达到目标价") + price_text(fen_text(stored - 250))))
        << server.calls()[1].body.toStdString();
}

TEST_F(WatchOnTheBus, TheClientsWatchAnnouncesWithoutBlockingAndAClickAsksForThePriceDropView)
{
    WatchRig rig;
    const WatchRig::Favourite fav = rig.add_favourite(QStringLiteral("连衣裙"));
    rig.set_price(fav.product_code, "1.5");
    NotificationServer server;
    ASSERT_TRUE(server.registered());

    // The list the user looks at stays as it is.
    rig.db->exec(QStringLiteral("insert into %1 (%2, %3) values ('77', 'on screen')")
                     .arg(favourites_table::name, favourites_table::favourite_id, favourites_table::product_name));

    PriceWatch watch(*rig.db, rig.settings, rig.session);
    QSignalSpy finished(&watch, &PriceWatch::check_finished);
    QSignalSpy show_view(&watch, &PriceWatch::show_price_drops_requested);
    ASSERT_TRUE(watch.check_now());
    EXPECT_FALSE(watch.check_now());   // one check at a time; the first returned at once
    ASSERT_TRUE(finished.wait(30000));
    const auto check = finished.takeFirst().at(0).value<WatchCheck>();
    EXPECT_EQ(check.status, WatchCheck::Read);
    EXPECT_EQ(check.drops, 1);
    EXPECT_EQ(check.notices, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.calls().isEmpty(); }, 30000));
    const NotificationServer::Call call = server.calls()[0];
    EXPECT_TRUE(call.summary.startsWith(fav.product_name));
    EXPECT_TRUE(call.body.contains(QStringLiteral("，更新价格￥1.5，降价￥"))) << call.body.toStdString();
    EXPECT_EQ(call.actions.value(0), QStringLiteral("default"));

    // Another service's notice, or another action, is not ours to answer.
    server.click(call.id + 100);
    server.click(call.id, QStringLiteral("other"));
    server.click(call.id);
    ASSERT_TRUE(show_view.wait(30000));
    EXPECT_EQ(show_view.size(), 1);

    // The watcher, running after the client, does not announce it again.
    const WatcherRun run = run_watcher(rig.dir.path(), env);
    EXPECT_EQ(run.code, WatchOk) << run.log.toStdString();
    EXPECT_EQ(server.calls().size(), 1);
    EXPECT_TRUE(NoticeLedger(*rig.db).contains(fav.favourite_id, 150));
    const auto scnr = select_rows(*rig.db, QStringLiteral("select %1, %2 from %3")
                                               .arg(favourites_table::favourite_id, favourites_table::product_name,
                                                    favourites_table::name));
    EXPECT_EQ(scnr, (QVector<QVariantList>{{"77", "on screen"}}));
}

// A favourites page whose cells a test sets, with the availability after the 14th cell, and
// a history page for each offer: the service side as a loopback server of the test's own.
class FavouritesSite {
public:
    FavouritesSite()
        : server_([this](httplib::Server& s, Gate&) {
              s.Get("/ListAllMyFav.aspx", [this](const httplib::Request&, httplib::Response& res) {
                  std::lock_guard lock(mutex_);
                  res.set_content(favourites_page(rows_).toStdString(), "text/html; charset=utf-8");
              });
              s.Get("/PriceHistory.aspx", [this](const httplib::Request& req, httplib::Response& res) {
                  std::lock_guard lock(mutex_);
                  QStringList body{"<TR class=\"head\"><TH>时间</TH><TH>价格</TH></TR>"};
                  for (const auto& [at, price] : history_.value(QString::fromStdString(req.get_param_value("i"))))
                      body << "<TR><TD>" + at + "</TD><TD>" + price + "</TD></TR>";
                  res.set_content(page_of(body).toStdString(), "text/html; charset=utf-8");
              });
          })
    {
    }
    QString host() const { return server_.host(); }
    void set_rows(const QVector<FavouriteCells>& rows)
    {
        std::lock_guard lock(mutex_);
        rows_ = rows;
    }
    void set_history(const QString& offer, const QVector<std::pair<QString, QString>>& points)
    {
        std::lock_guard lock(mutex_);
        history_[offer] = points;
    }

private:
    std::mutex mutex_;
    QVector<FavouriteCells> rows_;
    QHash<QString, QVector<std::pair<QString, QString>>> history_;
    LoopbackServer server_;
};

// "YYYY-MM-DD HH:MM:SS" in the zone the watch reads history in, days before the moment.
QString history_time(qint64 now_ms, int days_before)
{
    return QDateTime::fromMSecsSinceEpoch(now_ms - qint64(days_before) * 24 * 3600 * 1000, QTimeZone::systemTimeZone())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

TEST_F(WatchOnTheBus, TheClientsWatchAnnouncesABackInStockAndANewLowWithTheirActions)
{
    TempWorkDir dir;
    dir.make_db();
    auto db = Database::open(dir.file("hhmd.dat"), "tqzbmvej19871224");
    FavouritesSite site;
    AppSettings settings;
    settings.set("service_host", site.host());
    Session session;
    session.acct_user = "hh1";
    session.acct_pass = "pldox";
    // Noon UTC on a fixed day; the history's times follow it in the process's zone.
    FixedClock clock(1'773'144'000'000);

    FavouriteCells shirt;
    shirt.favourite_id = "1";
    shirt.offer_id = "501";
    shirt.product_name = QStringLiteral("衬衫");
    shirt.stored_price = "99.00";
    shirt.current_price = "99.00";
    shirt.link = "http://shop.example/item?id=501";
    shirt.availability = "out_of_stock";
    FavouriteCells phone = shirt;
    phone.favourite_id = "2";
    phone.offer_id = "502";
    phone.product_name = QStringLiteral("手机");
    phone.stored_price = "1200.00";
    phone.current_price = "1000.00";
    phone.link = "http://shop.example/item?id=502";
    phone.availability = "in_stock";
    site.set_rows({shirt, phone});
    site.set_history("502", {{history_time(clock.now_ms(), 250), "800"},
                             {history_time(clock.now_ms(), 190), "950"},
                             {history_time(clock.now_ms(), 30), "1200"},
                             {history_time(clock.now_ms(), 1), "1000"}});
    AlertRule returns;
    returns.back_in_stock = true;
    AlertRules(*db).set("1", returns);
    AlertRule lows;
    lows.any_drop = false;
    lows.new_low = true;
    AlertRules(*db).set("2", lows);

    NotificationServer server;
    ASSERT_TRUE(server.registered());
    PriceWatch watch(*db, settings, session);
    watch.set_clock(clock);
    QSignalSpy finished(&watch, &PriceWatch::check_finished);
    QSignalSpy open_product(&watch, &PriceWatch::open_product_requested);
    QSignalSpy price_history(&watch, &PriceWatch::price_history_requested);

    // Out of stock, and 1000 is no low: 950 was in force within the 180 days.
    ASSERT_TRUE(watch.check_now());
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.takeFirst().at(0).value<WatchCheck>().notices, 0);

    // Back in stock, and 900 is below every price of the last 180 days (800 ended before them).
    shirt.availability = "in_stock";
    phone.current_price = "900";
    site.set_rows({shirt, phone});
    clock.advance_ms(3600 * 1000);
    ASSERT_TRUE(watch.check_now());
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.takeFirst().at(0).value<WatchCheck>().notices, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls().size() == 2; }, 30000));
    const NotificationServer::Call back = server.calls()[0];
    const NotificationServer::Call low = server.calls()[1];
    EXPECT_TRUE(back.summary.startsWith(QStringLiteral("衬衫")));
    EXPECT_EQ(back.body, QStringLiteral("已到货\n当前价格￥99.00"));
    EXPECT_TRUE(low.summary.startsWith(QStringLiteral("手机")));
    EXPECT_TRUE(low.body.startsWith(QStringLiteral("历史新低（180天）\n收藏价格￥1200.00，更新价格￥900"))) << low.body.toStdString();
    EXPECT_EQ(back.actions, (QStringList{"default", QStringLiteral("查看商品降价通知"), "open_product",
                                         QStringLiteral("打开商品页面"), "price_history", QStringLiteral("价格走势")}));

    server.click(low.id, "price_history");
    ASSERT_TRUE(price_history.wait(30000));
    EXPECT_EQ(price_history[0][0].toString(), "502");
    EXPECT_EQ(price_history[0][1].toString(), QStringLiteral("手机"));
    server.click(back.id, "open_product");
    ASSERT_TRUE(open_product.wait(30000));
    EXPECT_EQ(open_product[0][0].toString(), "http://shop.example/item?id=501");

    // Nothing new: nothing again.
    ASSERT_TRUE(watch.check_now());
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.takeFirst().at(0).value<WatchCheck>().notices, 0);
    EXPECT_EQ(server.calls().size(), 2);
}

TEST_F(WatchOnTheBus, AServiceWithoutActionsGetsTheDefaultOnly)
{
    NotificationServer server(false);
    ASSERT_TRUE(server.registered());
    DesktopNotifier notifier;
    PriceNotice notice;
    notice.favourite_id = "1";
    notice.summary = "s";
    notice.body = "b";
    notice.link = "http://shop.example/item?id=1";
    notice.offer_number = "1";
    bool shown = false;
    notifier.show(notice, [&](bool ok) { shown = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 30000));
    ASSERT_EQ(server.calls().size(), 1);
    EXPECT_EQ(server.calls()[0].actions, (QStringList{"default", QStringLiteral("查看商品降价通知")}));
}

// A service that takes a notice and answers late or never may well have shown it: the
// notice counts as shown, so no later check announces the same drop again.
TEST_F(WatchOnTheBus, ALateOrMissingAnswerCountsAsShown)
{
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    PriceNotice notice;
    notice.favourite_id = QStringLiteral("1");
    notice.price_fen = 900;
    notice.summary = QStringLiteral("商品（淘宝网）");
    notice.body = QStringLiteral("收藏价格￥9.00");
    const struct {
        const char* name;
        int answer_delay_ms;
        bool shown;
    } cases[] = {{"at once", 0, true}, {"slow", 1500, true}, {"stalled", -1, true}};
    for (const auto& c : cases) {
        server.set_answer_delay_ms(c.answer_delay_ms);
        DesktopNotifier notifier(QDBusConnection::sessionBus(), nullptr, 500);
        std::optional<bool> shown;
        notifier.show(notice, [&](bool s) { shown = s; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 10000)) << c.name;
        EXPECT_EQ(*shown, c.shown) << c.name;
    }
    // Only a bus without the service at all is sure not to have shown it.
    {
        DesktopNotifier notifier(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/hhbj-test-bus"),
                                                               QStringLiteral("hhbj-test-no-bus")));
        std::optional<bool> shown;
        notifier.show(notice, [&](bool s) { shown = s; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 10000));
        EXPECT_FALSE(*shown);
    }

    // The watcher gives up on a service that never answers (after its ten seconds), keeps
    // the drop recorded, and the next run does not announce it again.
    WatchRig rig;
    const WatchRig::Favourite fav = rig.add_favourite("ipod");
    const qint64 stored = *page_price_fen(fav.stored_price);
    rig.set_price(fav.product_code, fen_text(stored - 100));
    server.set_answer_delay_ms(-1);
    const int before = int(server.calls().size());
    WatcherRun run = run_watcher(rig.dir.path(), env);
    EXPECT_EQ(run.code, WatchOk) << run.log.toStdString();
    EXPECT_EQ(server.calls().size(), before + 1) << run.log.toStdString();
    EXPECT_TRUE(NoticeLedger(*rig.db).contains(fav.favourite_id, stored - 100));
    server.set_answer_delay_ms(0);
    run = run_watcher(rig.dir.path(), env);
    EXPECT_EQ(run.code, WatchOk) << run.log.toStdString();
    EXPECT_EQ(server.calls().size(), before + 1) << run.log.toStdString();
}

TEST_F(WatchOnTheBus, TheClientsWatchFollowsWatchMinutesTheAccountAndTheService)
{
    TempWorkDir dir;
    dir.make_db();
    auto db = Database::open(dir.file("hhmd.dat"), "tqzbmvej19871224");
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    Session session;

    // Off: nothing is ever checked.
    AppSettings off;
    off.set("watch_minutes", "0");
    session.acct_user = "someone";
    session.acct_pass = "pldox";
    {
        PriceWatch watch(*db, off, session);
        QSignalSpy finished(&watch, &PriceWatch::check_finished);
        watch.start();
        EXPECT_FALSE(watch.checking());
        EXPECT_TRUE(finished.isEmpty());
    }

    // No account yet: the check asks nothing and says so.
    AppSettings hourly;
    {
        Session no_account;
        PriceWatch watch(*db, hourly, no_account);
        QSignalSpy finished(&watch, &PriceWatch::check_finished);
        watch.start();
        EXPECT_EQ(watch.interval_minutes(), 60);
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished[0][0].value<WatchCheck>().status, WatchCheck::NoAccount);
    }

    // The service is down: the check ends without a notice and without an error.
    {
        ServiceProcess gone;
        hourly.set("service_host", gone.host());
    }
    PriceWatch watch(*db, hourly, session);
    QSignalSpy finished(&watch, &PriceWatch::check_finished);
    watch.start();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished[0][0].value<WatchCheck>().status, WatchCheck::Unreachable);
    EXPECT_FALSE(finished[0][0].value<WatchCheck>().error.isEmpty());
    EXPECT_TRUE(server.calls().isEmpty());
}

} // namespace
