/*
 * Runs HttpClient and PageHolder against a loopback server whose answers routes() sets up, with a
 * fresh server for each test or fixture. Clients are built from quick_options() or
 * picture_http_options(). The tests check status, body, error text and thrown HttpError messages,
 * and check that a p= value in the address never appears in any failure text. The server's
 * testing::Gate sets the timing: /slow and /stall-body pass through it, a test waits for that
 * arrival with wait_arrivals() and later calls release(). This is how cancellation, stall timeouts
 * and superseded navigations are made to happen mid-transfer. PageHolder results are awaited
 * through a QSignalSpy on document_complete.
 */
#include "platform/http_client.h"
#include "platform/page_holder.h"
#include "testing/loopback_server.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <httplib.h>

#include <dlfcn.h>
#include <thread>

namespace hh {
namespace {

// The answers the client and loader tests need.
void routes(httplib::Server& server, testing::Gate& gate)
{
    // Builds one handler per fixed body. The lambda keeps only the pointer, which stays valid
    // because every body passed here is a string literal that lives for the whole program.
    auto page = [](const char* body) {
        return [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "text/html; charset=utf-8");
        };
    };
    server.Get("/page", page("<html><body><table><tr><td>857</td></tr></table></body></html>"));
    server.Get("/fast", page("<p>fast</p>"));
    server.Get("/fast2", page("<p>fast2</p>"));
    server.Get("/gbk", [](const httplib::Request&, httplib::Response& res) {
        // Sent as raw bytes under a gbk charset. GetsA200Answer expects the same bytes back, so
        // the client must hand the body over without converting it.
        res.set_content("<td>\xCA\xD6\xBB\xFA</td>", "text/html; charset=gbk");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        // An error status that still carries a table, so the error-page tests can check that a
        // failed load shows none of the served rows.
        res.status = 404;
        res.set_content("<table><tr><td>gone</td></tr></table>", "text/html");
    });
    // set_redirect answers 302 with a Location of /page. RedirectsFollowedOnlyWhenAsked expects
    // this redirect to be followed by one client and refused by the other.
    server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/page"); });
    server.Get("/set-cookie", [](const httplib::Request&, httplib::Response& res) {
        // Sets one cookie; KeepsCookiesPerClient then sees it echoed by /echo only from the client
        // that received it.
        res.set_header("Set-Cookie", "sid=abc123; Path=/");
        res.set_content("set", "text/plain");
    });
    server.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
        // Echoes three request headers, one per line. A header the client did not send comes back
        // empty, so a missing cookie yields the line "cookie=" with nothing after it.
        res.set_content("cookie=" + req.get_header_value("Cookie") + "\nagent=" + req.get_header_value("User-Agent") +
                            "\naccept=" + req.get_header_value("Accept"),
                        "text/plain");
    });
    // Passes the gate before any header is written, so a client waiting here gets no answer at all
    // until the test releases the gate.
    server.Get("/slow", [&gate](const httplib::Request&, httplib::Response& res) {
        gate.pass();
        res.set_content("<p>slow</p>", "text/html");
    });
    server.Get("/stall-body", [&gate](const httplib::Request&, httplib::Response& res) {
        // Stalls mid-body rather than before it. The first call sends the headers and the 10 bytes
        // "<p>partial", and only the second call waits at the gate, so the stall timeout is
        // exercised after the transfer has started.
        res.set_chunked_content_provider("text/html", [&gate](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) {
                sink.write("<p>partial", 10);
                return true;
            }
            gate.pass();
            sink.done();
            return true;
        });
    });
}

// Returns addresses as QByteArray, the form HttpClient::get and PageHolder::navigate take in these
// tests.
class TestServer : public testing::LoopbackServer {
public:
    TestServer() : LoopbackServer(routes) {}
    QByteArray url(const char* path) const { return LoopbackServer::url(QString::fromLatin1(path)).toLatin1(); }
};

// Points at testing::closed_port(), which the refusal tests use as a port with nothing listening,
// so the connection fails without any HTTP status.
QByteArray closed_url()
{
    return "http://127.0.0.1:" + QByteArray::number(testing::closed_port()) + "/page";
}

// Keeps requests off any proxy and sets a 1 s stall limit, so the stall tests end within about a
// second.
HttpOptions quick_options()
{
    HttpOptions options;
    options.use_proxy = false;
    options.connect_timeout_s = 5;
    options.stall_timeout_s = 1;
    return options;
}

// Checks that get() and get_or_throw() agree: the latter returns the same body that get() reported
// for a 200.
TEST(HttpClientTest, GetsA200Answer)
{
    TestServer server;
    HttpClient client(quick_options());
    const HttpResponse r = client.get(server.url("/gbk"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, QByteArray("<td>\xCA\xD6\xBB\xFA</td>"));
    EXPECT_EQ(r.content_type, "text/html; charset=gbk");
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(client.get_or_throw(server.url("/gbk")), r.body);
}

// RTLD_NOLOAD only looks the library up among those already mapped and never loads it. The
// matching dlclose drops the reference that a successful lookup took, so the probe leaves the load
// count unchanged.
bool libcurl_loaded()
{
    void* handle = ::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

// libcurl is not linked: a client made (as a window makes its loaders) loads nothing, and
// the first request opens the library. Run in a process of its own, where no earlier test
// has sent anything.
TEST(HttpClientTest, LibcurlIsOpenedByTheFirstRequestNotByMakingAClient)
{
    // The threadsafe style re-runs the test binary for the child, so the child starts with no
    // libcurl mapped by earlier tests. Exit codes 2, 3 and 4 name the step that failed: loaded
    // before anything ran, loaded by the constructor, or not loaded (or failing) after the first
    // request.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TestServer server;
            if (libcurl_loaded())
                std::exit(2);
            HttpClient client(quick_options());
            if (libcurl_loaded())
                std::exit(3);
            if (!client.get(server.url("/gbk")).ok || !libcurl_loaded())
                std::exit(4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A 404 is a failed response that still reports its status. The thrown message must name both the
// status and the requested path.
TEST(HttpClientTest, ErrorStatusFails)
{
    TestServer server;
    HttpClient client(quick_options());
    const HttpResponse r = client.get(server.url("/missing"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.error, "HTTP 404");
    try {
        client.get_or_throw(server.url("/missing"));
        FAIL() << "no error";
    } catch (const HttpError& e) {
        EXPECT_NE(std::string(e.what()).find("HTTP 404"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("/missing"), std::string::npos) << e.what();
    }
}

// Covers three failure paths: an error status, a refused connection, and a port above 65535 that
// cannot be parsed. In each, the thrown message must show the p= value masked as p=***, not merely
// leave it out.
TEST(HttpClientTest, FailuresNeverQuoteThePassword)
{
    TestServer server;
    HttpClient client(quick_options());
    // An answer with an error status, no answer at all, and an address libcurl cannot read.
    for (const QByteArray& url : {server.url("/missing?u=hh1&p=secretpw"), closed_url() + "/x?u=hh1&p=secretpw",
                                  QByteArray("http://127.0.0.1:99999/x?u=hh1&p=secretpw")}) {
        EXPECT_FALSE(client.get(url).error.contains("secretpw")) << url.constData();
        try {
            client.get_or_throw(url);
            ADD_FAILURE() << "no error";
        } catch (const HttpError& e) {
            EXPECT_EQ(std::string(e.what()).find("secretpw"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("p=***"), std::string::npos) << e.what();
        }
    }
}

// quick_options() follows the redirect to /page. picture_http_options(5, 1) stops at it and treats
// the 302 as a failure whose error text names the status.
TEST(HttpClientTest, RedirectsFollowedOnlyWhenAsked)
{
    TestServer server;
    HttpClient following(quick_options());
    const HttpResponse followed = following.get(server.url("/redirect"));
    EXPECT_TRUE(followed.ok);
    EXPECT_TRUE(followed.body.contains("857"));

    HttpClient pictures(picture_http_options(5, 1));
    const HttpResponse stopped = pictures.get(server.url("/redirect"));
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.status, 302);
    EXPECT_TRUE(stopped.error.contains("302")) << stopped.error.toStdString();
    EXPECT_THROW(pictures.get_or_throw(server.url("/redirect")), HttpError);
}

// Cookies are kept per HttpClient. The second client, built the same way, sends no Cookie header,
// so its echo shows an empty cookie line.
TEST(HttpClientTest, KeepsCookiesPerClient)
{
    TestServer server;
    HttpClient client(picture_http_options());
    ASSERT_TRUE(client.get(server.url("/set-cookie")).ok);
    EXPECT_TRUE(client.get(server.url("/echo")).body.contains("cookie=sid=abc123\n"));

    HttpClient other(picture_http_options());
    EXPECT_TRUE(other.get(server.url("/echo")).body.contains("cookie=\n"));
}

// Picture requests must send the fixed User-Agent and Accept values checked here. Accept is the
// last echoed line, hence endsWith.
TEST(HttpClientTest, PictureRequestsIntroduceThemselvesAsBefore)
{
    TestServer server;
    HttpClient client(picture_http_options());
    const QByteArray body = client.get(server.url("/echo")).body;
    EXPECT_TRUE(body.contains("\nagent=Mozilla/3.0 (compatible; Indy Library)\n")) << body.constData();
    EXPECT_TRUE(body.endsWith("\naccept=text/html, */*")) << body.constData();
}

// No server is made. Status 0 marks a failure with no HTTP answer, and the error must still say
// something.
TEST(HttpClientTest, RefusedConnectionFails)
{
    HttpClient client(quick_options());
    const HttpResponse r = client.get(closed_url());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.isEmpty());
}

// A fresh server per path, so the gate left blocked by one case does not hold the next. Both a
// silent server and a body cut off midway must end in an error that mentions a timeout, in any
// letter case.
TEST(HttpClientTest, StalledTransfersTimeOut)
{
    for (const char* path : {"/slow", "/stall-body"}) {
        TestServer server;
        HttpClient client(quick_options());
        const HttpResponse r = client.get(server.url(path));
        EXPECT_FALSE(r.ok) << path;
        EXPECT_TRUE(r.error.contains("Timeout", Qt::CaseInsensitive)) << r.error.toStdString();
    }
}

// The 60 s stall limit leaves the cancel flag as the only thing that can end this request in time.
// The canceller sets the flag only after the server has seen the request, so cancellation happens
// mid-transfer, and the error must be exactly "cancelled".
TEST(HttpClientTest, CancelFlagAbortsTheTransfer)
{
    TestServer server;
    HttpOptions options = quick_options();
    options.stall_timeout_s = 60;
    HttpClient client(options);
    std::atomic_bool cancel{false};
    std::thread canceller([&] {
        server.gate().wait_arrivals(1);
        cancel = true;
    });
    const HttpResponse r = client.get(server.url("/slow"), &cancel);
    canceller.join();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "cancelled");
}

// No server is made. An empty address, a non-HTTP scheme and text that is no address must each
// fail with a non-empty error.
TEST(HttpClientTest, UnusableAddressFails)
{
    HttpClient client(quick_options());
    for (const char* url : {"", "file:///etc/passwd", "no address at all"}) {
        const HttpResponse r = client.get(url);
        EXPECT_FALSE(r.ok) << url;
        EXPECT_FALSE(r.error.isEmpty()) << url;
    }
}

// complete() makes its spy before navigating, so a signal sent during navigate() is not missed. It
// succeeds only when exactly one completion arrives within 20 s.
class PageHolderTest : public ::testing::Test {
protected:
    bool complete(PageHolder& holder, const QByteArray& url)
    {
        QSignalSpy spy(&holder, &PageHolder::document_complete);
        holder.navigate(url);
        return spy.wait(20000) && spy.count() == 1;
    }
    // As a fixture member, the server is built before and destroyed after each test's local
    // PageHolder, so it outlives every load a holder still has running.
    TestServer server;
};

TEST_F(PageHolderTest, CapturesAServedPage)
{
    PageHolder holder(quick_options());
    QSignalSpy spy(&holder, &PageHolder::document_complete);
    holder.navigate(server.url("/page"));
    EXPECT_EQ(holder.last_url(), server.url("/page"));
    ASSERT_TRUE(spy.wait(20000));
    EXPECT_EQ(spy.at(0).at(0).toBool(), true);
    EXPECT_TRUE(holder.last_from_server());
    EXPECT_EQ(holder.text().page_line(3), "<TR>");
    EXPECT_EQ(cell_value(holder.text().page_line(4)), "857");
}

TEST_F(PageHolderTest, FollowsRedirects)
{
    PageHolder holder(quick_options());
    ASSERT_TRUE(complete(holder, server.url("/redirect")));
    EXPECT_TRUE(holder.last_from_server());
    EXPECT_EQ(cell_value(holder.text().page_line(4)), "857");
}

// Each case is a different failure: an error status, a refused connection, a stall past the 1 s
// limit, and an error status on an address carrying a password. One holder serves all four in
// turn. Each must complete once with a local error page, never the served markup, that shows the
// masked address, the fixed heading and the reason.
TEST_F(PageHolderTest, FailuresCompleteWithAnErrorPage)
{
    const QByteArray refused = closed_url();
    struct Case {
        QByteArray url;
        const char* reason;
    } cases[] = {
        {server.url("/missing"), "HTTP 404"},
        {refused, ""},
        {server.url("/slow"), "Timeout"},
        {server.url("/missing?u=hh1&p=secretpw"), "HTTP 404"},
    };
    PageHolder holder(quick_options());
    for (const Case& c : cases) {
        ASSERT_TRUE(complete(holder, c.url)) << c.url.constData();
        EXPECT_FALSE(holder.last_from_server());
        const QString text = holder.text().text();
        EXPECT_FALSE(text.contains("<TR>")) << text.toStdString();
        EXPECT_FALSE(text.contains("<BODY>")) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8("无法显示此网页")));
        // The address is shown with its password hidden.
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.url).replace("secretpw", "***").toHtmlEscaped())) << text.toStdString();
        EXPECT_FALSE(text.contains("secretpw")) << text.toStdString();
        // Matched without regard to letter case; the refused case gives no reason text to match.
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.reason), Qt::CaseInsensitive)) << text.toStdString();
    }
}

// The slow load is held at the server when /fast is navigated, so /fast supersedes it and must be
// the one completion reported. After the gate is released, a second navigate must produce
// completion number two, carrying the text of /fast2.
TEST_F(PageHolderTest, OnlyTheLastNavigateCompletes)
{
    PageHolder holder(quick_options());
    QSignalSpy spy(&holder, &PageHolder::document_complete);
    holder.navigate(server.url("/slow"));
    ASSERT_TRUE(server.gate().wait_arrivals(1));
    holder.navigate(server.url("/fast"));
    ASSERT_TRUE(spy.wait(20000));
    EXPECT_TRUE(holder.text().text().contains("<P>fast</P>"));
    server.gate().release();

    // Were the first load reported late, it would arrive before this one.
    holder.navigate(server.url("/fast2"));
    ASSERT_TRUE(spy.wait(20000));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(holder.text().text().contains("<P>fast2</P>"));
    EXPECT_EQ(holder.last_url(), server.url("/fast2"));
}

// Three navigates before the event loop runs yield one completion. The following complete() adds
// exactly one more, so a count of 2 shows the two earlier navigates were never reported.
TEST_F(PageHolderTest, NavigatesInARowReportOnce)
{
    PageHolder holder(quick_options());
    QSignalSpy spy(&holder, &PageHolder::document_complete);
    holder.navigate(server.url("/fast"));
    holder.navigate(server.url("/page"));
    holder.navigate(server.url("/fast2"));
    ASSERT_TRUE(spy.wait(20000));
    // A later report would have to pass the one for this navigate.
    ASSERT_TRUE(complete(holder, server.url("/fast")));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(holder.text().text().contains("<P>fast</P>"));
}

// With a 60 s stall limit the load cannot end by itself. Destroying the holder must return while
// the server still holds the request, and the gate is released only afterwards so the server
// thread can finish.
TEST_F(PageHolderTest, ClosingDuringALoadReturns)
{
    HttpOptions options = quick_options();
    options.stall_timeout_s = 60;
    auto holder = std::make_unique<PageHolder>(options);
    holder->navigate(server.url("/slow"));
    ASSERT_TRUE(server.gate().wait_arrivals(1));
    holder.reset();   // cancels and joins without waiting for the server
    server.gate().release();
}

} // namespace
} // namespace hh
