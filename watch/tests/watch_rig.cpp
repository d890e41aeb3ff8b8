/*
 * Helpers that build the watch tests' working folder and run the hhbj-watch program in it.
 * WatchRig's constructor writes hhbj.ini pointing at the bundled service and loads settings from
 * it. It then creates and opens hhmd.dat with the password those settings give, and obtains an
 * account the way the client's first run does. add_favourite and set_price rely on that session
 * and service, so they can only follow construction. run_watcher starts the program named by
 * HHBJ_WATCH_BIN and returns its exit code together with its standard error.
 */
#include "watch/tests/watch_rig.h"

#include "platform/cell_text.h"
#include "platform/http_client.h"
#include "platform/page_capture.h"
#include "platform/page_text.h"
#include "settings/service_address.h"
#include "settings/settings_row.h"
#include "settings/text_cipher.h"
#include "store/settings_table.h"

#include <QFile>
#include <QProcess>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace hh::testing {

// The program gets 10 s to start and 60 s to end. On a timeout it is killed and reaped before the
// throw, so no process outlives the test. An abnormal exit is reported as code -1, so a crash can
// never read as 0. Standard output is not collected.
WatcherRun run_watcher(const QString& dir, const QProcessEnvironment& env, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(HHBJ_WATCH_BIN), args);
    if (!p.waitForStarted(10000))
        throw std::runtime_error("hhbj-watch did not start");
    const bool ended = QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000);
    if (!ended) {
        p.kill();
        p.waitForFinished();
        throw std::runtime_error("hhbj-watch did not end");
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

// Every other variable of the test's own environment is kept, so only the bus address differs.
QProcessEnvironment without_session_bus()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/hhbj-test-bus"));
    return env;
}

// The table is emptied first, so exactly one settings row remains. Each of user and password is
// enciphered with the settings' cipher key and fallback key.
void store_account(Database& db, const AppSettings& settings, const QString& user, const QString& password)
{
    namespace t = settings_table;
    auto enc = [&](const QString& text) { return encrypt_str(text, settings.cipher_key(), settings.fallback_key()); };
    db.exec(QStringLiteral("delete from %1").arg(t::name));
    db.exec(QStringLiteral("insert into %1 (%2, %3, %4) values (?, ?, ?)")
                .arg(t::name, t::version, t::account_user, t::account_password),
            {settings.default_ver_token(), enc(user), enc(password)});
}

// Any existing file is truncated. Lines are joined with newlines and end with one, and a file that
// cannot be opened throws.
void write_ini(const QString& dir, const QStringList& lines)
{
    QFile f(dir + QStringLiteral("/hhbj.ini"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write hhbj.ini");
    f.write(lines.join(u'\n').toUtf8() + "\n");
}

namespace {

// A failed GET throws with the URL and the client's error. Otherwise the body is captured
// according to its content type and wrapped as a PageText.
PageText fetch_page(const QByteArray& url)
{
    HttpClient http;
    const HttpResponse r = http.get(url);
    if (!r.ok)
        throw std::runtime_error("GET " + url.toStdString() + " failed: " + r.error.toStdString());
    PageText page;
    page.set_text(capture_page(r.body, r.content_type));
    return page;
}

} // namespace

// The steps run in order: the ini must exist before it is loaded, and the database password comes
// from those settings.
WatchRig::WatchRig()
{
    write_ini(dir.path(), {QStringLiteral("service_host=") + service.host()});
    settings = AppSettings::load(dir.file(QStringLiteral("hhbj.ini")));
    dir.make_db();
    db = Database::open(dir.file(QStringLiteral("hhmd.dat")), settings.db_password());
    // The account is asked for and stored as the client's first run does it.
    SettingsRow row(*db, settings, session);
    row.open_and_read();
    row.read_account_page(fetch_page(address::random_user(service.host())), true);
    if (session.acct_user.isEmpty())
        throw std::runtime_error("the service gave no account");
}

WatchRig::Favourite WatchRig::add_favourite(const QString& word)
{
    const PageText results = fetch_page(address::list_all(service.host(), word, session.acct_user, session.acct_pass));
    // The first line containing "<TR>" starts a result row, and the line after it holds the offer
    // number. The loop stops as soon as one is found.
    QString bh;
    for (int n = 0; n < results.line_count() && bh.isEmpty(); ++n)
        if (results.page_line(n).contains(QLatin1String("<TR>")))
            bh = cell_value(results.page_line(n + 1));
    if (bh.isEmpty())
        throw std::runtime_error("no offer for " + word.toStdString());
    if (!fetch_page(address::add_favourite(service.host(), session.acct_user, session.acct_pass, bh))
             .text()
             .contains(QLatin1String("RESULT=OK")))
        throw std::runtime_error("the favourite was not added");

    // The newest favourite is the one whose offer is bh.
    const PageText list = fetch_page(address::my_favourites(service.host(), session.acct_user, session.acct_pass, false));
    // Within a favourites row, the cells sit at fixed offsets after "<TR>": +1 favourite id, +3
    // offer, +4 product code, +5 product name (references decoded), +9 stored price and +12
    // merchant.
    for (int n = 0; n < list.line_count(); ++n) {
        if (!list.page_line(n).contains(QLatin1String("<TR>")) || cell_value(list.page_line(n + 3)) != bh)
            continue;
        return {cell_value(list.page_line(n + 1)), cell_value(list.page_line(n + 4)),
                decode_references(cell_value(list.page_line(n + 5))),
                cell_value(list.page_line(n + 9)), cell_value(list.page_line(n + 12))};
    }
    throw std::runtime_error("the favourite is not listed");
}

void WatchRig::set_price(const QString& product_code, const QString& price)
{
    // Any nonzero result from the service command throws, so a test never goes on with the old
    // price.
    if (service.command({QStringLiteral("set-price"), product_code, price}) != 0)
        throw std::runtime_error("set-price failed");
}

} // namespace hh::testing
