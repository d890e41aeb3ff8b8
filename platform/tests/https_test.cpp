// HTTPS: a server whose certificate the given authority vouches for, for the host asked
// for, answers; any other is refused with a message naming it, before a request is sent.
#include "platform/http_client.h"
#include "testing/test_certificates.h"

#include <QFile>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace hh {
namespace {

using Certificates = testing::TestCertificates;

// An HTTPS server on 127.0.0.1 with the named certificate, counting the requests it reads.
class TlsServer {
public:
    // Loads name.pem and name.key from the generated certificates, binds a free loopback port and
    // starts listening on its own thread.
    TlsServer(const Certificates& certificates, const QString& name)
        : server_(QFile::encodeName(certificates.file(name + ".pem")).constData(),
                  QFile::encodeName(certificates.file(name + ".key")).constData())
    {
        server_.Get("/page", [this](const httplib::Request&, httplib::Response& res) {
            // Atomic because the handler runs on the server thread while the test reads the count
            // on its own thread.
            ++requests;
            res.set_content("<HTML><BODY>secure</BODY></HTML>", "text/html");
        });
        // bind_to_any_port() picks the port, which url() and the error-text check both use.
        port = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only reaches a server that runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    // Stops the listener and then joins, so the thread never outlives the server object it uses.
    ~TlsServer()
    {
        server_.stop();
        thread_.join();
    }
    // Carries a p= value so the failure cases can check that it never reaches the error text.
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
    ASSERT_TRUE(certificates.made());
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
        // Without ca_file the client relies on the system's authorities, which do not include the
        // generated one, so the "good" certificate is refused as well.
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
        // Each refusal must name the host and port, mention the ca_file option and leave the
        // password out. A request count of zero then shows the handshake failed before any request
        // was read.
        EXPECT_TRUE(r.error.contains(QStringLiteral("无法验证服务器 127.0.0.1:%1 的安全证书").arg(server.port)))
            << c.name << ": " << r.error.toStdString();
        EXPECT_TRUE(r.error.contains("ca_file")) << c.name;
        EXPECT_FALSE(r.error.contains("secretpw")) << c.name;
        EXPECT_EQ(server.requests, 0) << c.name << ": a request was read";
    }
}

} // namespace
} // namespace hh
