// HTTPS: a server whose certificate the given authority vouches for, for the host asked
// for, answers; any other is refused with a message naming it, before a request is sent.
#include "platform/http_client.h"
#include "testing/test_support.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace hh {
namespace {

// Runs openssl in the folder; false when it failed.
bool openssl(const QString& folder, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start("openssl", args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A certificate authority of the test's own and server certificates: one it signed for
// 127.0.0.1, one it signed for another host, and one signed by nobody but itself.
class Certificates {
public:
    Certificates()
    {
        const QString d = dir.path();
        const QStringList key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        made = openssl(d, QStringList{"req", "-x509"} + key +
                              QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "3650", "-subj", "/CN=hhbj test CA"}) &&
               signed_by_ca("good", "IP:127.0.0.1") && signed_by_ca("other", "DNS:other.example") &&
               openssl(d, QStringList{"req", "-x509"} + key +
                              QStringList{"-keyout", "self.key", "-out", "self.pem", "-days", "3650", "-subj",
                                          "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    bool made = false;

private:
    bool signed_by_ca(const QString& name, const QString& alt)
    {
        const QString d = dir.path();
        QFile ext(dir.filePath(name + ".ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write(("subjectAltName=" + alt + "\n").toUtf8());
        ext.close();
        return openssl(d, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                           name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name}) &&
               openssl(d, {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                           "-out", name + ".pem", "-days", "3650", "-extfile", name + ".ext"});
    }
    QTemporaryDir dir;
};

// An HTTPS server on 127.0.0.1 with the named certificate, counting the requests it reads.
class TlsServer {
public:
    TlsServer(const Certificates& certificates, const QString& name)
        : server_(QFile::encodeName(certificates.file(name + ".pem")).constData(),
                  QFile::encodeName(certificates.file(name + ".key")).constData())
    {
        server_.Get("/page", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_content("<HTML><BODY>secure</BODY></HTML>", "text/html");
        });
        port = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only reaches a server that runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    ~TlsServer()
    {
        server_.stop();
        thread_.join();
    }
    QByteArray url() const { return "https://127.0.0.1:" + QByteArray::number(port) + "/page?u=hh1&p=secretpw"; }
    int port = 0;
    std::atomic_int requests{0};

private:
    httplib::SSLServer server_;
    std::thread thread_;
};

TEST(HttpsTest, OnlyAVouchedForServerOfTheHostAskedForIsTalkedTo)
{
    const Certificates certificates;
    ASSERT_TRUE(certificates.made);
    struct Case {
        const char* name;
        const char* certificate;
        bool with_ca;
        bool answers;
    };
    const Case cases[] = {
        {"signed by the given authority", "good", true, true},
        {"signed by nobody but itself", "self", true, false},
        {"signed for another host", "other", true, false},
        {"not vouched for by the system's authorities", "good", false, false},
    };
    for (const Case& c : cases) {
        TlsServer server(certificates, c.certificate);
        HttpOptions options;
        options.use_proxy = false;
        options.connect_timeout_s = 5;
        if (c.with_ca)
            options.ca_file = QFile::encodeName(certificates.file("ca.pem"));
        HttpClient client(options);
        const HttpResponse r = client.get(server.url());
        EXPECT_EQ(r.ok, c.answers) << c.name << ": " << r.error.toStdString();
        if (c.answers) {
            EXPECT_TRUE(r.body.contains("secure")) << c.name;
            EXPECT_EQ(server.requests, 1) << c.name;
            continue;
        }
        EXPECT_TRUE(r.error.contains(QStringLiteral("无法验证服务器 127.0.0.1:%1 的安全证书").arg(server.port)))
            << c.name << ": " << r.error.toStdString();
        EXPECT_TRUE(r.error.contains("ca_file")) << c.name;
        EXPECT_FALSE(r.error.contains("secretpw")) << c.name;
        EXPECT_EQ(server.requests, 0) << c.name << ": a request was read";
    }
}

} // namespace
} // namespace hh
