// The whole way of a price drop to the desktop, run under dbus-run-session with a
// notification service of our own on the private session bus: the bundled service lowers a
// favourite's price, and the watcher (or the client's watch) announces it once.
#include "platform/price_text.h"
#include "settings/app_settings.h"
#include "settings/session.h"
#include "store/favourites_table.h"
#include "store/rows.h"
#include "watch/notice_ledger.h"
#include "watch/desktop_notifier.h"
#include "watch/price_watch.h"
#include "watch/target_price.h"
#include "watch/target_prices.h"
#include "watch/tests/notification_server.h"
#include "watch/tests/watch_rig.h"
#include "watch/watch_once.h"

#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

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
