// Notices beyond the desktop: the webhook against a loopback HTTP server (sent once,
// tried again after a 500, never twice after a 200), mail against a loopback SMTP server,
// and each notice once per favourite, price and channel across checks.
#include "loopback_smtp.h"

#include "platform/clock.h"
#include "settings/app_settings.h"
#include "store/database.h"
#include "testing/loopback_server.h"
#include "testing/test_support.h"
#include "watch/alert_claim.h"
#include "watch/channel_ledger.h"
#include "watch/channel_sender.h"
#include "watch/notice_channels.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <mutex>

using namespace hh;
using hh::testing::Gate;
using hh::testing::LoopbackServer;
using hh::testing::LoopbackSmtp;

namespace {

// Three tries in all, with a 10 ms pause between them, which keeps the retry cases fast.
const RetryPolicy kQuick{3, std::chrono::milliseconds(10)};

// The values are chosen so that escaping gets tested: quotes in the product name and "&" in the
// link. The fen amounts show the rendering: price_fen 9950 reads "￥99.5" and stored_fen 12000
// reads "￥120.00", as the expected bodies below require.
PriceNotice notice()
{
    PriceNotice n;
    n.favourite_id = "7";
    n.price_fen = 9950;
    n.stored_fen = 12000;
    n.summary = QStringLiteral("iPod \"nano\"（京东商城）");
    n.body = QStringLiteral("收藏价格￥120.00，更新价格￥99.5，降价￥20.5");
    n.product_name = QStringLiteral("iPod \"nano\"");
    n.merchant = QStringLiteral("京东商城");
    n.link = "http://127.0.0.1/p?id=7&a=1";
    return n;
}

// Each case fills one template and compares the whole body.
TEST(WebhookBody, FillsTheTemplateAndEscapesForJson)
{
    struct Case {
        const char* name;
        const char* tmpl;
        const char* type;
        const char* expected;
    };
    // The first template holds a backslash and an "n" as written in the ini file, and the output
    // must hold a real line break. In the JSON case the product's quotes must come out as \".
    // Unknown placeholders and "{}" must stay literal.
    const Case cases[] = {
        {"plain, line breaks as written in hhbj.ini", "{summary}\\n{price} {link}", "text/plain",
         "iPod \"nano\"（京东商城）\n￥99.5 http://127.0.0.1/p?id=7&a=1"},
        {"json", "{\"title\":\"{product}\",\"message\":\"{body}\",\"was\":\"{stored}\"}", "application/json",
         "{\"title\":\"iPod \\\"nano\\\"\",\"message\":\"收藏价格￥120.00，更新价格￥99.5，降价￥20.5\",\"was\":\"￥120.00\"}"},
        {"unknown names stay", "{merchant} {nope} {}", "text/plain", "京东商城 {nope} {}"},
    };
    for (const Case& c : cases) {
        WebhookChannel w;
        w.body_template = QString::fromUtf8(c.tmpl);
        w.content_type = QString::fromUtf8(c.type);
        EXPECT_EQ(QString::fromUtf8(webhook_body(w, notice())), QString::fromUtf8(c.expected)) << c.name;
    }
}

// A webhook endpoint answering each POST with the next status of a script (the last one
// repeats), recording the bodies.
class Endpoint {
public:
    // The status index is min(count − 1, size − 1): for {500, 200}, the first POST gets 500 and
    // every later one gets 200. It is chosen under the same lock that appends the body, so
    // concurrent requests still each get their own index.
    explicit Endpoint(std::vector<int> statuses)
        : statuses_(std::move(statuses)), server_([this](httplib::Server& s, Gate&) {
              s.Post("/hook", [this](const httplib::Request& req, httplib::Response& res) {
                  std::lock_guard lock(mutex_);
                  bodies_ << QByteArray::fromStdString(req.body);
                  types_ << QByteArray::fromStdString(req.get_header_value("Content-Type"));
                  res.status = statuses_[std::min(bodies_.size() - 1, qsizetype(statuses_.size() - 1))];
                  res.set_content("ok", "text/plain");
              });
          })
    {
    }
    QString url() const { return server_.url("/hook"); }
    QList<QByteArray> bodies() const
    {
        std::lock_guard lock(mutex_);
        return bodies_;
    }
    QList<QByteArray> types() const
    {
        std::lock_guard lock(mutex_);
        return types_;
    }

private:
    std::vector<int> statuses_;
    mutable std::mutex mutex_;
    QList<QByteArray> bodies_;
    QList<QByteArray> types_;
    // Declared last, so it is built after the script and mutex and destroyed before them, and the
    // handler never runs against destroyed members.
    LoopbackServer server_;
};

TEST(Webhook, IsPostedOnceAfterA200AndTriedAgainOnlyAfterAServerError)
{
    struct Case {
        const char* name;
        std::vector<int> statuses;
        bool ok;
        int attempts;
    };
    // A 429 is tried again like a 5xx. A 404 ends at once, even though the script's next answer
    // would be 200.
    const Case cases[] = {
        {"200 at once", {200}, true, 1},
        {"204 at once", {204}, true, 1},
        {"500 then 200", {500, 200}, true, 2},
        {"503, 429, then 200", {503, 429, 200}, true, 3},
        {"always 500: three tries", {500}, false, 3},
        {"404 is final", {404, 200}, false, 1},
    };
    for (const Case& c : cases) {
        Endpoint endpoint(c.statuses);
        WebhookChannel w;
        w.url = endpoint.url();
        w.body_template = "{summary}";
        w.content_type = "text/plain; charset=utf-8";
        const SendResult r = send_webhook(w, notice(), kQuick);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.attempts, c.attempts) << c.name;
        // The server's count confirms the reported attempts, and value(0) checks the first POST's
        // body and header without failing on an empty list.
        EXPECT_EQ(endpoint.bodies().size(), c.attempts) << c.name;
        EXPECT_EQ(endpoint.bodies().value(0), notice().summary.toUtf8()) << c.name;
        EXPECT_EQ(endpoint.types().value(0), "text/plain; charset=utf-8") << c.name;
    }
}

TEST(Webhook, WithNoOneListeningGivesUpAfterItsTries)
{
    WebhookChannel w;
    // Nothing answers at this address, so all three tries must fail and leave an error text.
    w.url = QStringLiteral("http://127.0.0.1:%1/hook").arg(hh::testing::closed_port());
    const SendResult r = send_webhook(w, notice(), kQuick);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.attempts, 3);
    EXPECT_FALSE(r.error.isEmpty());
}

TEST(Webhook, ACancelEndsThePauseBetweenTries)
{
    Endpoint endpoint({500});
    WebhookChannel w;
    w.url = endpoint.url();
    std::atomic_bool cancel{false};
    // The 10 s deadline keeps this thread from waiting forever if no POST arrives. It then sets
    // cancel anyway, and the test fails on its expectations instead of hanging.
    std::thread canceller([&] {
        // Polls with a deadline: the first try has arrived, so the long pause has begun.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (endpoint.bodies().isEmpty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel = true;
    });
    // With a ten-minute pause, returning after one attempt shows that the cancel cut the pause
    // short, instead of the pause running out.
    const SendResult r = send_webhook(w, notice(), RetryPolicy{3, std::chrono::minutes(10)}, &cancel);
    canceller.join();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.attempts, 1);
}

// starttls is off because the loopback server never offers it. Each test changes only the field it
// is about.
MailChannel mail_to(const LoopbackSmtp& smtp)
{
    MailChannel m;
    m.server = "127.0.0.1";
    m.port = smtp.port();
    m.starttls = false;
    m.user = "me@example.org";
    m.password = "secret";
    m.from = "me@example.org";
    m.to = {"you@example.org", "phone@example.org"};
    m.timeout_s = 10;
    return m;
}

TEST(Mail, IsSentWithTheLoginToEveryAddressAndReadsBackAsTheNotice)
{
    LoopbackSmtp smtp;
    const qint64 at = 1'773'100'800'000;   // 2026-03-10T00:00:00Z
    const SendResult r = send_mail_notice(mail_to(smtp), notice(), at, kQuick);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.attempts, 1);
    const QStringList commands = smtp.commands();
    EXPECT_TRUE(commands.contains("MAIL FROM:<me@example.org>")) << commands.join(" | ").toStdString();
    EXPECT_TRUE(commands.contains("RCPT TO:<you@example.org>"));
    EXPECT_TRUE(commands.contains("RCPT TO:<phone@example.org>"));
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [](const QString& c) { return c.startsWith("AUTH"); }));
    ASSERT_EQ(smtp.messages().size(), 1);
    const QByteArray message = smtp.messages()[0];
    // Header and body are split at the first blank line. The body is base64 across CRLF-wrapped
    // lines, so the line breaks are removed before decoding.
    const qsizetype split = message.indexOf("\r\n\r\n");
    ASSERT_GT(split, 0);
    const QByteArray head = message.left(split);
    EXPECT_TRUE(head.contains("10 Mar 2026 00:00:00 +0000")) << head.toStdString();
    EXPECT_TRUE(head.contains("To: <you@example.org>, <phone@example.org>"));
    EXPECT_TRUE(head.contains("Subject: =?UTF-8?B?"));
    // The decoded body must be the notice body, a blank line, then the link.
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(message.mid(split + 4).replace("\r\n", ""))),
              notice().body + "\n\n" + notice().link);
}

TEST(Mail, IsRefusedWithoutSTARTTLSWhenItIsDemandedAndWithAnAddressThatCouldAddAHeader)
{
    // Part one: a demanded STARTTLS that is never offered must stop the send before any AUTH, so
    // the credentials never cross in plain text.
    LoopbackSmtp smtp;
    MailChannel m = mail_to(smtp);
    m.starttls = true;
    SendResult r = send_mail_notice(m, notice(), 0, kQuick);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(smtp.messages().isEmpty());
    const QStringList commands = smtp.commands();
    EXPECT_FALSE(std::any_of(commands.begin(), commands.end(), [](const QString& c) { return c.startsWith("AUTH"); }));

    m = mail_to(smtp);
    // An embedded CRLF would start a new header line.
    m.to = {"you@example.org\r\nBcc: x@y.z"};
    const int sessions = smtp.sessions();
    r = send_mail_notice(m, notice(), 0, kQuick);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.attempts, 1);   // no use trying again
    // The session count stays the same, so the bad address is refused before any connection is
    // made.
    EXPECT_EQ(smtp.sessions(), sessions);
}

TEST(Mail, ARefusedRecipientFailsTheSend)
{
    LoopbackSmtp smtp(true);
    // RCPT gets 550, so no DATA ever completes and no message is stored.
    const SendResult r = send_mail_notice(mail_to(smtp), notice(), 0, kQuick);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(smtp.messages().isEmpty());
}

// Across checks: the desktop and the webhook each get a drop once; a webhook that failed is
// tried again by the next check, the desktop is not.
TEST(ChannelLedgers, EachChannelAnnouncesADropOnceAndAFailedOneIsTriedAgain)
{
    hh::testing::TempWorkDir dir;
    auto db = Database::open(dir.make_db(), "tqzbmvej19871224");
    FavouriteDrop row{"7", "iPod", "京东商城", 12000, 9950};
    AlertContext context;
    context.now_ms = 1'773'100'800'000;
    const QStringList both{notice_channel::desktop, notice_channel::webhook};

    // The first claim takes both channels. Claiming the same row again finds nothing left.
    AlertClaim first = claim_alerts(*db, {row}, context, both);
    ASSERT_EQ(first.notices.size(), 1);
    EXPECT_EQ(first.notices[0].claimed.keys(), (QStringList{notice_channel::desktop, notice_channel::webhook}));
    EXPECT_TRUE(claim_alerts(*db, {row}, context, both).notices.isEmpty());

    // Only the webhook's claim is given back, so the next check re-offers the drop on that channel
    // alone.
    release_alerts(*db, first.notices, notice_channel::webhook);
    const AlertClaim again = claim_alerts(*db, {row}, context, both);
    ASSERT_EQ(again.notices.size(), 1);
    EXPECT_EQ(again.notices[0].claimed.keys(), QStringList{notice_channel::webhook});
    // A channel set up later hears of the drop that is still current.
    const AlertClaim mail = claim_alerts(*db, {row}, context, {notice_channel::desktop, notice_channel::webhook, notice_channel::mail});
    ASSERT_EQ(mail.notices.size(), 1);
    // Desktop and webhook are already claimed, so only the newly listed mail channel gets the
    // drop.
    EXPECT_EQ(mail.notices[0].claimed.keys(), QStringList{notice_channel::mail});
}

TEST(ChannelSending, NeverBlocksTheCallerAndReportsEachOutcome)
{
    // The first POST gets 500 and the retry gets 200, so the reported result must show two
    // attempts.
    Endpoint endpoint({500, 200});
    NoticeChannels channels;
    channels.webhook.url = endpoint.url();
    channels.webhook.body_template = "{price}";
    ChannelSender sender(channels, kQuick);
    QSignalSpy sent(&sender, &ChannelSender::sent);
    sender.send(notice(), notice_channel::webhook, 0);
    // The result comes only through the sent signal, and wait() runs the event loop for up to 10 s
    // until it is emitted.
    ASSERT_TRUE(sent.wait(10000));
    // The SendResult is the signal's third argument.
    const SendResult r = sent[0][2].value<SendResult>();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.attempts, 2);
    // Both tries carry the same filled template: {price} becomes "￥99.5".
    EXPECT_EQ(endpoint.bodies(), (QList<QByteArray>{"￥99.5", "￥99.5"}));
}

TEST(ChannelSettings, ReadFromHhbjIni)
{
    AppSettings s;
    NoticeChannels c = notice_channels(s);
    // With nothing set, only the desktop channel is on.
    EXPECT_EQ(c.names(), QStringList{notice_channel::desktop});
    s.set("webhook_url", " https://ntfy.example/hh ");
    s.set("mail_server", "smtp.example.org");
    s.set("mail_to", "a@example.org, b@example.org,");
    s.set("mail_user", "me@example.org");
    s.set("mail_starttls", "0");
    c = notice_channels(s);
    // The expectations below show the parsing: the URL is trimmed, mail_to is split on commas with
    // its trailing empty entry dropped, from falls back to mail_user, the port defaults to 587,
    // and "0" turns STARTTLS off.
    EXPECT_EQ(c.names(), (QStringList{notice_channel::desktop, notice_channel::webhook, notice_channel::mail}));
    EXPECT_EQ(c.webhook.url, "https://ntfy.example/hh");
    EXPECT_EQ(c.mail.to, (QStringList{"a@example.org", "b@example.org"}));
    EXPECT_EQ(c.mail.from, "me@example.org");
    EXPECT_EQ(c.mail.port, 587);
    EXPECT_FALSE(c.mail.starttls);
}

} // namespace
