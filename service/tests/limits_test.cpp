// What a client may cost the service: request heads and bodies it will not read, heads
// that come too slowly, connections kept too long, and accounts taken too fast.
#include "page_reader.h"
#include "raw_client.h"
#include "service/account_limiter.h"
#include "service/gbk.h"
#include "service/server.h"
#include "service/store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <regex>
#include <vector>

namespace hh::service {
namespace {

using namespace std::chrono_literals;
using test::RawConnection;
using test::status_of;

// Short waits, so the tests see them act; a small pool, so a held worker would show.
ServiceLimits test_limits()
{
    ServiceLimits l;
    l.head_timeout = 300ms;
    l.idle_timeout = 300ms;
    l.write_timeout = 2s;
    l.workers = 4;
    l.max_requests_per_connection = 3;
    l.new_accounts_burst = 3;
    l.new_account_interval = std::chrono::hours(1);
    return l;
}

class ServiceLimitsTest : public ::testing::Test {
protected:
    void start(const ServiceLimits& limits = test_limits())
    {
        ASSERT_TRUE(dir_.isValid());
        store_ = open_store(dir_.filePath("data").toStdString());
        server_ = std::make_unique<Server>(*store_, [](const std::string&) {}, limits);
        port_ = server_->start("127.0.0.1", 0);
    }

    // patience: how long the answer may take; a page of this service takes milliseconds.
    httplib::Result get(const std::string& path, std::chrono::seconds patience = 10s)
    {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(patience);
        client.set_read_timeout(patience);
        return client.Get(path.c_str());
    }

    // The name on an account page's body line ("<BODY>name"), empty when there is none.
    static std::string account_name(const std::string& gbk_page)
    {
        const test::PageLines p(gbk_to_utf8(gbk_page));
        for (size_t n = 0; n < 4; ++n)
            if (p.line(n).rfind("<BODY>", 0) == 0)
                return p.line(n).substr(6);
        return {};
    }

    QTemporaryDir dir_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Server> server_;
    int port_ = 0;
};

struct Refused {
    const char* name;
    std::string request;
    int status;
    bool says_close = true;  // the answer itself announces the close
};

TEST_F(ServiceLimitsTest, RequestsItDoesNotReadAreAnsweredAndClosed)
{
    start();
    const std::string pad(20000, 'a');
    std::string many_lines;
    for (int i = 0; i < 2000; ++i)
        many_lines += "X-Line-" + std::to_string(i) + ": b\r\n";
    const Refused cases[] = {
        {"one header line over the head limit", "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: " + pad + "\r\n\r\n", 431},
        {"many header lines", "GET / HTTP/1.1\r\nHost: x\r\n" + many_lines + "\r\n", 431},
        {"a large body declared", "POST /OpFav.aspx HTTP/1.1\r\nHost: x\r\nContent-Length: 300000000\r\n\r\nabc", 405},
        {"a body on a page request", "GET /ListAll.aspx?word=ipod HTTP/1.1\r\nHost: x\r\nContent-Length: 300000000\r\n\r\n",
         413},
        {"a body of unknown length", "GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", 413},
        {"a body length that is no number", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 12x\r\n\r\n", 400},
        // The library's own refusal keeps the connection until it has been idle.
        {"an address over the library's limit", "GET /" + std::string(9000, 'b') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414,
         false},
        // Answered, but what follows the unread body must not be taken for a request.
        {"a small body", "GET /ListAll.aspx?word=ipod HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nGET /", 200},
    };
    for (const auto& c : cases) {
        RawConnection conn(port_);
        conn.send(c.request);
        const std::string answer = conn.read_until_closed();
        EXPECT_EQ(status_of(answer), c.status) << c.name;
        EXPECT_TRUE(conn.closed()) << c.name;
        EXPECT_EQ(answer.find("Connection: close") != std::string::npos, c.says_close) << c.name;
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << c.name << ": one answer only";
    }
}

TEST_F(ServiceLimitsTest, ALargeBodyIsNeverRead)
{
    start();
    RawConnection conn(port_);
    ASSERT_TRUE(conn.send("POST /ListAll.aspx HTTP/1.1\r\nHost: x\r\nContent-Length: 300000000\r\n\r\n"));
    EXPECT_EQ(status_of(conn.read_some(10s)), 405);
    // The service stops taking the body soon after its answer; 64 MB never fit.
    const std::string block(1 << 20, 'z');
    size_t sent = 0;
    while (sent < 64u << 20 && conn.send(block))
        sent += block.size();
    EXPECT_LT(sent, 64u << 20);
}

TEST_F(ServiceLimitsTest, SlowSendersDoNotStopItAnswering)
{
    // Heads may take long here, so a connection that held a worker while its head
    // trickled in would hold it past the client's patience below (and past the five
    // seconds of silence after which the library alone would let it go).
    ServiceLimits limits = test_limits();
    limits.head_timeout = 60s;
    start(limits);
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (size_t i = 0; i < limits.workers * 10; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port_));
        ASSERT_TRUE(slow.back()->send("GET /ListAll.aspx?word=ipod HTTP/1.1\r\nHost: x\r\n"));
    }
    for (int round = 0; round < 3; ++round) {
        const auto res = get("/ListAll.aspx?word=ipod", 3s);
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
    }
    // The slow ones are still open and still get their answer once they finish.
    ASSERT_TRUE(slow.front()->send("\r\n"));
    EXPECT_EQ(status_of(slow.front()->read_some(10s)), 200);
}

TEST_F(ServiceLimitsTest, WaitsForAHeadAreBounded)
{
    start();
    struct Case {
        const char* name;
        std::string first;  // sent at once
        bool trickle;       // then one more byte every 50 ms until the service closes
        int status;         // 0: closed without an answer
    };
    const Case cases[] = {
        {"a connection that never speaks", "", false, 0},
        {"a head that stops half-way", "GET /ListAll.aspx?word=ipod HTTP/1.1\r\nHost:", false, 408},
        {"a head that never ends, one byte at a time", "GET / HTTP/1.1\r\n", true, 408},
    };
    for (const auto& c : cases) {
        RawConnection conn(port_);
        ASSERT_TRUE(conn.send(c.first));
        std::string answer;
        if (c.trickle) {
            // Paced by waiting for the service's answer, which is what ends the loop.
            for (int i = 0; i < 400 && !conn.closed(); ++i) {
                if (!conn.send("X"))
                    break;
                answer += conn.read_some(50ms);
            }
        }
        answer += conn.read_until_closed();
        EXPECT_TRUE(conn.closed()) << c.name;
        EXPECT_EQ(status_of(answer), c.status) << c.name;
    }
}

TEST_F(ServiceLimitsTest, KeptAliveConnectionsEnd)
{
    start();
    {
        // Four requests at once on one connection: three answers, the last says close.
        RawConnection conn(port_);
        std::string requests;
        for (int i = 0; i < 4; ++i)
            requests += "GET /RandomUser.aspx HTTP/1.1\r\nHost: x\r\n\r\n";
        ASSERT_TRUE(conn.send(requests));
        const std::string answers = conn.read_until_closed();
        EXPECT_TRUE(conn.closed());
        size_t count = 0;
        for (size_t at = answers.find("HTTP/1.1 200"); at != std::string::npos; at = answers.find("HTTP/1.1 200", at + 1))
            ++count;
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(answers.find("Connection: close"), answers.rfind("Connection: close"));
        EXPECT_GT(answers.find("Connection: close"), answers.rfind("HTTP/1.1 200"));
    }
    {
        // An idle connection after its answer is closed once the idle time is over.
        RawConnection conn(port_);
        ASSERT_TRUE(conn.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
        const std::string answer = conn.read_until_closed();
        EXPECT_EQ(status_of(answer), 200);
        EXPECT_NE(answer.find("Keep-Alive: timeout=1, max=3"), std::string::npos);
        EXPECT_TRUE(conn.closed());
    }
}

TEST_F(ServiceLimitsTest, NewAccountsPerAddressAreLimited)
{
    start();
    const std::string request = "GET /RandomUser.aspx HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    auto ask = [&](const std::string& source) {
        RawConnection conn(port_, source);
        conn.send(request);
        return conn.read_until_closed();
    };
    for (int i = 0; i < 3; ++i) {
        const std::string answer = ask("127.0.0.1");
        EXPECT_EQ(status_of(answer), 200);
        EXPECT_TRUE(std::regex_match(account_name(answer.substr(answer.find("\r\n\r\n") + 4)), std::regex("hh[0-9]{8}")));
    }
    const std::string refused = ask("127.0.0.1");
    EXPECT_EQ(status_of(refused), 429);
    EXPECT_NE(refused.find("Retry-After: "), std::string::npos);
    EXPECT_EQ(account_name(refused.substr(refused.find("\r\n\r\n") + 4)), "");
    EXPECT_EQ(store_->account_count(), 3);

    // Another address has an allowance of its own.
    const std::string other = ask("127.0.0.2");
    EXPECT_EQ(status_of(other), 200);
    EXPECT_EQ(store_->account_count(), 4);
}

TEST_F(ServiceLimitsTest, OnlyTheAccountPageMakesAccounts)
{
    start();
    // A name the account page never gave out, used with a password on every page.
    for (const char* path : {"/ListAll.aspx?word=ipod&u=hh12345678&p=pw", "/ListAllMyFav.aspx?u=hh12345678&p=pw",
                             "/ListAllMyFav.aspx?u=hh12345678&p=pw&d=down", "/OpFav.aspx?u=hh12345678&p=pw&i=100001",
                             "/OpFav.aspx?u=hh12345678&p=pw&uf=1"}) {
        const auto res = get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        const std::string page = gbk_to_utf8(res->body);
        EXPECT_EQ(page.find("序列"), std::string::npos) << path;
        EXPECT_EQ(page.find("RESULT=OK"), std::string::npos) << path;
        EXPECT_EQ(store_->account_count(), 0) << path;
    }

    // A name from the account page takes the first password its own client uses it with.
    const auto page = get("/RandomUser.aspx");
    ASSERT_TRUE(page);
    const std::string name = account_name(page->body);
    EXPECT_FALSE(store_->admit(name, "", "127.0.0.1"));
    EXPECT_TRUE(store_->admit(name, "first", "127.0.0.1"));
    EXPECT_TRUE(store_->admit(name, "first", "127.0.0.1"));
    EXPECT_FALSE(store_->admit(name, "second", "127.0.0.1"));
    EXPECT_EQ(store_->account_count(), 1);
}

TEST_F(ServiceLimitsTest, TheSearchForAFreeNameIsBounded)
{
    start();
    std::atomic_int asked{0};
    store_->set_name_source([&] {
        ++asked;
        return std::string("hh00000001");
    });
    const auto first = get("/RandomUser.aspx");
    ASSERT_TRUE(first);
    EXPECT_EQ(account_name(first->body), "hh00000001");
    EXPECT_EQ(asked, 1);

    const auto none = get("/RandomUser.aspx");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 503);
    EXPECT_EQ(account_name(none->body), "");
    EXPECT_EQ(asked, 1 + Store::kNameTries);
    EXPECT_FALSE(store_->new_user("127.0.0.1"));
}

TEST(AccountLimiter, GivesABurstThenOnePerInterval)
{
    struct Step {
        const char* address;
        int at_seconds;
        int wait_seconds;  // 0: granted
    };
    // Two at once, then one per ten seconds; a /64 of IPv6 counts as one client.
    const Step steps[] = {
        {"10.0.0.1", 0, 0},          {"10.0.0.1", 0, 0},          {"10.0.0.1", 0, 10},
        {"10.0.0.2", 0, 0},          {"10.0.0.1", 5, 5},          {"10.0.0.1", 10, 0},
        {"10.0.0.1", 10, 10},        {"::ffff:10.0.0.1", 20, 0},  {"10.0.0.1", 20, 10},
        {"2001:db8::1", 0, 0},       {"2001:db8::2", 0, 0},       {"2001:db8::3", 0, 10},
        {"2001:db8:0:1::1", 0, 0},   {"10.0.0.1", 100, 0},        {"10.0.0.1", 100, 0},
    };
    AccountLimiter limiter(2, std::chrono::seconds(10));
    const auto origin = AccountLimiter::Clock::now();
    for (const auto& s : steps) {
        const auto wait = limiter.take(s.address, origin + std::chrono::seconds(s.at_seconds));
        EXPECT_EQ(std::chrono::ceil<std::chrono::seconds>(wait).count(), s.wait_seconds)
            << s.address << " at " << s.at_seconds << " s";
    }
}

} // namespace
} // namespace hh::service
