// The built program: its announcement, its request log, the price commands while it
// serves, its help, HTTPS with a certificate it is given, and its stop on SIGTERM.
#include "page_reader.h"
#include "service/gbk.h"
#include "service/identifiers.h"
#include "testing/test_certificates.h"
#include "testing/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <algorithm>
#include <regex>

namespace hh::service {
namespace {

std::string fetch(int port, const std::string& path)
{
    httplib::Client client("127.0.0.1", port);
    auto res = client.Get(path.c_str());
    if (!res)
        throw std::runtime_error("GET " + path + " failed");
    return gbk_to_utf8(res->body);
}

// Price cell of the first result row for a word.
std::string first_price(int port, const std::string& product_code)
{
    const test::PageLines p(fetch(port, "/ListAll.aspx?word=ipod"));
    for (size_t start : p.row_starts()) {
        const auto cells = p.cells(start, 13);
        if (cells[1] == product_code)
            return cells[6];
    }
    return {};
}

// Log lines follow their answers and may come in any order: wait for all of them.
QString wait_for_log(hh::testing::ServiceProcess& service, const QStringList& needles)
{
    QDeadlineTimer deadline(10000);
    QString log;
    do {
        log = service.log();
        if (std::all_of(needles.begin(), needles.end(), [&](const QString& n) { return log.contains(n); }))
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    } while (!deadline.hasExpired());
    return log;
}

TEST(ServiceProcess, AnnouncesItsPortAndLogsEveryRequest)
{
    hh::testing::ServiceProcess service;
    ASSERT_GT(service.port(), 0);
    EXPECT_NE(fetch(service.port(), "/RandomUser.aspx").find("<BODY>hh"), std::string::npos);
    fetch(service.port(), "/ListAll.aspx?word=ipod&u=hh1&p=secretpw");
    fetch(service.port(), "/nothing");
    const QStringList wanted = {"GET /RandomUser.aspx 200\n", "GET /ListAll.aspx?word=ipod&u=hh1&p=*** 200\n",
                                "GET /nothing 404\n"};
    const QString log = wait_for_log(service, wanted);
    for (const QString& line : wanted)
        EXPECT_TRUE(log.contains(line)) << log.toStdString();
    EXPECT_FALSE(log.contains("secretpw")) << log.toStdString();
}

TEST(ServiceProcess, PriceCommandsWorkWhileItServes)
{
    hh::testing::ServiceProcess service;
    const test::PageLines p(fetch(service.port(), "/ListAll.aspx?word=ipod"));
    const std::string product_code = p.cells(p.row_starts().at(0), 13)[1];

    EXPECT_EQ(service.command({"set-price", QString::fromStdString(product_code), "12.34"}), 0);
    EXPECT_EQ(first_price(service.port(), product_code), "12.34");

    struct Case {
        QString product_code, price;
    };
    const Case bad[] = {{"XX000000", "10"}, {QString::fromStdString(product_code), "0"}, {QString::fromStdString(product_code), "-1"},
                        {QString::fromStdString(product_code), "abc"}, {QString::fromStdString(product_code), "1.234"}};
    for (const auto& c : bad)
        EXPECT_NE(service.command({"set-price", c.product_code, c.price}), 0) << c.product_code.toStdString() << " " << c.price.toStdString();
    EXPECT_NE(service.command({"set-price", QString::fromStdString(product_code)}), 0);
    EXPECT_EQ(first_price(service.port(), product_code), "12.34") << "failed commands change nothing";

    EXPECT_EQ(service.command({"reprice", "--share", "100", "--seed", "7"}), 0);
    EXPECT_NE(first_price(service.port(), product_code), "12.34");
}

TEST(ServiceProcess, HelpListsOptionsCommandsAndIdentifiers)
{
    QProcess p;
    p.start(hh::testing::service_binary(), {"--help"});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    const std::string help = p.readAllStandardOutput().toStdString();
    for (const std::string& word : {std::string("--listen"), std::string("--data"), std::string("set-price"),
                                    std::string("reprice"), std::string(kAffiliatePid), std::string(kAffiliateUnion)})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

TEST(ServiceProcess, RejectsBadUsageAndBusyPorts)
{
    hh::testing::ServiceProcess busy;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QStringList args;
        int exit_code;
        const char* message;  // part of what standard error says
    };
    const Case cases[] = {
        {{"--bogus"}, 2, "--bogus"},
        {{"frobnicate"}, 2, "frobnicate"},
        {{"--data"}, 2, "--data"},
        {{"--listen", "nohost"}, 2, "HOST:PORT"},
        {{"--listen", "127.0.0.1:70000"}, 2, "70000"},
        {{"set-price", "TB000001"}, 2, "CPH PRICE"},
        {{"reprice", "--share", "0"}, 2, "--share"},
        {{"--listen", busy.host(), "--data", dir.filePath("d")}, 1, "cannot listen"},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(hh::testing::service_binary(), c.args);
        ASSERT_TRUE(p.waitForFinished(10000)) << c.args.join(' ').toStdString();
        EXPECT_EQ(p.exitCode(), c.exit_code) << c.args.join(' ').toStdString();
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
    }
}

TEST(ServiceProcess, DatabaseFailuresNeverQuoteThePassword)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QString database;
        const char* message;
    };
    // No server where they point (a folder without a socket, a closed loopback port), and
    // strings libpq cannot read, whose error would quote a piece of them.
    const Case cases[] = {
        {"host=" + dir.path() + " password=s3cret dbname=hhbj", "cannot connect to PostgreSQL"},
        {"postgresql://hhbj:s3cret@127.0.0.1:1/hhbj", "cannot connect to PostgreSQL"},
        {"host=" + dir.path() + " password s3cret", "cannot be read"},
        {"host=" + dir.path() + " password='s3cret", "cannot be read"},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(hh::testing::service_binary(), {"--listen", "127.0.0.1:0", "--db", c.database});
        ASSERT_TRUE(p.waitForFinished(20000)) << c.database.toStdString();
        EXPECT_EQ(p.exitCode(), 1) << c.database.toStdString();
        const QByteArray said = p.readAllStandardError() + p.readAllStandardOutput();
        EXPECT_TRUE(said.contains(c.message)) << said.toStdString();
        EXPECT_FALSE(said.contains("s3cret")) << said.toStdString();
    }
}

TEST(ServiceProcess, ServesHttpsWithTheCertificateItIsGiven)
{
    const hh::testing::TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    QTemporaryDir data;
    hh::testing::ServiceProcess service(data.path(), {},
                                        {"--tls-cert", certificates.file("good.pem"), "--tls-key", certificates.file("good.key")});
    const std::string origin = "https://127.0.0.1:" + std::to_string(service.port());
    httplib::SSLClient client("127.0.0.1", service.port());
    client.set_ca_cert_path(QFile::encodeName(certificates.file("ca.pem")).constData());
    client.enable_server_certificate_verification(true);
    client.set_keep_alive(true);
    // Several requests on one kept-alive connection, the pages' own addresses on https.
    for (int i = 0; i < 3; ++i) {
        const auto page = client.Get("/ListAll.aspx?word=ipod&u=hh1&p=secretpw");
        ASSERT_TRUE(page) << httplib::to_string(page.error());
        EXPECT_EQ(page->status, 200);
        const std::string text = gbk_to_utf8(page->body);
        EXPECT_NE(text.find(origin + "/pic/"), std::string::npos);
        EXPECT_EQ(text.find("http://"), std::string::npos);
    }
    const auto account = client.Get("/RandomUser.aspx");
    ASSERT_TRUE(account);
    EXPECT_NE(account->body.find("<BODY>hh"), std::string::npos);

    // Plain HTTP on the same port gets no page.
    httplib::Client plain("127.0.0.1", service.port());
    plain.set_read_timeout(5, 0);
    const auto refused = plain.Get("/RandomUser.aspx");
    EXPECT_TRUE(!refused || refused->body.find("<BODY>hh") == std::string::npos);

    const QString log = wait_for_log(service, {"GET /ListAll.aspx?word=ipod&u=hh1&p=*** 200\n", "GET /RandomUser.aspx 200\n"});
    EXPECT_TRUE(log.contains("GET /RandomUser.aspx 200\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("secretpw")) << log.toStdString();
}

TEST(ServiceProcess, RefusesToStartWithACertificateOrKeyItCannotUse)
{
    const hh::testing::TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    QTemporaryDir dir;
    QFile garbage(dir.filePath("garbage.pem"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n");
    garbage.close();
    const QString good_cert = certificates.file("good.pem"), good_key = certificates.file("good.key");
    struct Case {
        const char* what;
        QStringList args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"no certificate file", {"--tls-cert", dir.filePath("missing.pem"), "--tls-key", good_key}, 3,
         "cannot read the certificate"},
        {"no key file", {"--tls-cert", good_cert, "--tls-key", dir.filePath("missing.key")}, 3, "cannot read the private key"},
        {"a certificate that is none", {"--tls-cert", garbage.fileName(), "--tls-key", good_key}, 3,
         "is not a PEM certificate"},
        {"a key that is none", {"--tls-cert", good_cert, "--tls-key", garbage.fileName()}, 3, "is not a PEM key"},
        {"another certificate's key", {"--tls-cert", good_cert, "--tls-key", certificates.file("other.key")}, 3,
         "does not belong to the certificate"},
        {"a certificate without its key", {"--tls-cert", good_cert}, 2, "needs both --tls-cert FILE and --tls-key FILE"},
        {"a key without its certificate", {"--tls-key", good_key}, 2, "needs both --tls-cert FILE and --tls-key FILE"},
    };
    for (const Case& c : cases) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(hh::testing::service_binary(), QStringList{"--listen", "127.0.0.1:0", "--data", dir.filePath("data")} + c.args);
        ASSERT_TRUE(p.waitForFinished(20000)) << c.what;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.what;
        EXPECT_EQ(p.exitCode(), c.status) << c.what;
        const QByteArray said = p.readAllStandardError();
        EXPECT_TRUE(said.contains(c.message)) << c.what << ": " << said.toStdString();
        EXPECT_FALSE(p.readAllStandardOutput().contains("listening")) << c.what;
    }
}

TEST(ServiceProcess, StopsCleanlyOnSigtermWithItsDefaultDataFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(hh::testing::service_binary(), {"--listen", "127.0.0.1:0"});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray out;
    QDeadlineTimer deadline(30000);
    while (!out.contains('\n') && p.waitForReadyRead(int(deadline.remainingTime())))
        out += p.readAllStandardOutput();
    EXPECT_TRUE(std::regex_match(out.toStdString(), std::regex("hhbj-service listening on 127\\.0\\.0\\.1:[1-9][0-9]*\n")))
        << out.toStdString();
    EXPECT_TRUE(QDir(dir.filePath("hhbj-service-data")).exists());
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

} // namespace
} // namespace hh::service
