// The exit status of hhbj-watch, which a timer reads: each way a check can end.
#include "platform/http_client.h"
#include "settings/service_address.h"
#include "watch/notice_ledger.h"
#include "watch/tests/watch_rig.h"
#include "watch/watch_once.h"

#include <QFile>
#include <functional>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace hh;
using namespace hh::testing;

namespace {

// The key that make_db opens the test database with; the WrongDatabasePassword case gives the
// watcher a different one.
const QString kPassword = "tqzbmvej19871224";

// A folder prepared for one case; services it needs live as long as it does.
struct Case {
    TempWorkDir dir;
    // Only the cases that need a live service set this; it is declared after dir, so it is
    // destroyed before the folder is removed.
    std::unique_ptr<ServiceProcess> service;
    AppSettings settings;

    // The file is opened as hhmd.dat inside the folder, which is the name watch_once looks for in
    // its current directory.
    std::unique_ptr<Database> make_db()
    {
        dir.make_db();
        return Database::open(dir.file("hhmd.dat"), kPassword);
    }
    // A host where nothing answers: the port of a service that has stopped.
    static QString stopped_host()
    {
        // gone is destroyed on return, so the host it reported points at a port where nothing
        // listens any more.
        ServiceProcess gone;
        return gone.host();
    }
};

struct ExitCase {
    const char* name;
    // prepare runs on a fresh Case before the watcher starts.
    std::function<void(Case&)> prepare;
    QStringList args;
    int code;
    const char* says;   // part of what it writes to standard error
};

// Lets gtest print a case by its name when a parameter is reported.
std::ostream& operator<<(std::ostream& os, const ExitCase& c)
{
    return os << c.name;
}

class WatcherExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(WatcherExit, TellsHowTheCheckEnded)
{
    const ExitCase& c = GetParam();
    Case folder;
    c.prepare(folder);
    // The folder is the watcher's working directory, and without a session bus no desktop notice
    // can be shown.
    const WatcherRun run = run_watcher(folder.dir.path(), without_session_bus(), c.args);
    EXPECT_EQ(run.code, c.code) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(QString::fromUtf8(c.says))) << run.log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, WatcherExit,
    ::testing::Values(
        ExitCase{"ServiceDown",
                 [](Case& f) {
                     // ServiceDown has a stored account but a stopped host, so the watcher gets as
                     // far as the fetch and ends there.
                     write_ini(f.dir.path(), {"service_host=" + Case::stopped_host()});
                     store_account(*f.make_db(), f.settings, "someone", "pldox");
                 },
                 {}, WatchServiceUnreachable, "unreachable"},
        ExitCase{"NoAccountYet",
                 [](Case& f) {
                     // The host is stopped here as well, but with an empty database the missing
                     // account ends the check before any fetch.
                     write_ini(f.dir.path(), {"service_host=" + Case::stopped_host()});
                     f.make_db();
                 },
                 {}, WatchNoAccount, "no account"},
        ExitCase{"NoDatabase", [](Case&) {}, {}, WatchDatabaseProblem, "hhmd.dat"},
        ExitCase{"WrongDatabasePassword",
                 [](Case& f) {
                     // The database is made with the test key first; the ini written afterwards
                     // names another password, so the watcher cannot open the file.
                     f.make_db();
                     write_ini(f.dir.path(), {"db_password=not-the-one"});
                 },
                 {}, WatchDatabaseProblem, "hhmd.dat"},
        ExitCase{"AccountRefused",
                 [](Case& f) {
                     f.service = std::make_unique<ServiceProcess>();
                     // The name is taken with one password; the settings row holds another.
                     HttpClient http;
                     // This first request takes the name "taken" with the password "first", so the
                     // account stored below with "second" is refused.
                     ASSERT_TRUE(http.get(address::my_favourites(f.service->host(), "taken", "first", false)).ok);
                     write_ini(f.dir.path(), {"service_host=" + f.service->host()});
                     store_account(*f.make_db(), f.settings, "taken", "second");
                 },
                 {}, WatchNotRecognised, "no favourites page"},
        ExitCase{"WatchingOff",
                 [](Case& f) { write_ini(f.dir.path(), {"watch_minutes=0"}); },
                 {}, WatchOk, "watching is off"},
        ExitCase{"NothingNew",
                 [](Case& f) {
                     // NothingNew needs a real account, so the name is read from the service's
                     // random-user page body.
                     f.service = std::make_unique<ServiceProcess>();
                     // The service knows only accounts its account page gave out.
                     HttpClient http;
                     const HttpResponse page = http.get(address::random_user(f.service->host()));
                     ASSERT_TRUE(page.ok);
                     const QRegularExpressionMatch name =
                         QRegularExpression(QStringLiteral("<BODY>(\\w+)</BODY>")).match(QString::fromLatin1(page.body));
                     ASSERT_TRUE(name.hasMatch()) << page.body.toStdString();
                     write_ini(f.dir.path(), {"service_host=" + f.service->host()});
                     store_account(*f.make_db(), f.settings, name.captured(1), "pldox");
                 },
                 {}, WatchOk, "price drops: 0, new notices: 0"},
        ExitCase{"UnknownArgument", [](Case&) {}, {"--now"}, WatchUsage, "usage: hhbj-watch"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Watcher, ADesktopWithoutNotificationsGetsNoNoticeNoErrorAndTheDropLater)
{
    WatchRig rig;
    const WatchRig::Favourite fav = rig.add_favourite("ipod");
    // A price of "1" puts the favourite's current price below the stored one, giving one drop at
    // 100 fen, the value checked in the ledger below.
    rig.set_price(fav.product_code, "1");
    const WatcherRun run = run_watcher(rig.dir.path(), without_session_bus());
    EXPECT_EQ(run.code, WatchOk) << run.log.toStdString();
    // The drop was claimed but not shown, so it counts as a drop and not as a new notice.
    EXPECT_TRUE(run.log.contains("price drops: 1, new notices: 0")) << run.log.toStdString();
    // Nothing was recorded as sent, so a desktop that can show it will get it.
    EXPECT_FALSE(NoticeLedger(*rig.db).contains(fav.favourite_id, 100));
}

} // namespace
