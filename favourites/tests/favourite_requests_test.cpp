/*
 * Tests FavouriteRequests against a loopback server that stands in for the service's OpFav.aspx.
 * FavouriteService answers every request with the body set last, and the fixture points the
 * settings at that server with the account u1/p1. The tests check the addresses sent, which
 * answers count as accepted, and that two quick requests are each answered on their own.
 */
#include "favourites/favourite_requests.h"

#include "settings/app_settings.h"
#include "settings/service_address.h"
#include "settings/session.h"
#include "testing/loopback_server.h"
#include "testing/test_support.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <optional>

using namespace hh;
using namespace hh::testing;

namespace {

// The service's OpFav.aspx: every request gets the answer set last.
class FavouriteService {
public:
    FavouriteService()
        : server_([this](httplib::Server& server, Gate&) {
              // Every request gets the same body, whatever its query, so the tests tell add and
              // delete apart only through the requests the server recorded.
              server.Get("/OpFav.aspx", [this](const httplib::Request&, httplib::Response& res) {
                  // The lock keeps the route from reading answer_ while set_answer writes it.
                  std::lock_guard lock(mutex_);
                  res.set_content(answer_, "text/html");
              });
          })
    {
    }
    void set_answer(const std::string& body)
    {
        std::lock_guard lock(mutex_);
        answer_ = body;
    }
    QString host() const { return server_.host(); }
    const LoopbackServer& server() const { return server_; }

private:
    std::mutex mutex_;
    std::string answer_ = "RESULT=OK";
    LoopbackServer server_;   // last: its route uses the members above
};

class FavouriteRequestsTest : public ::testing::Test {
protected:
    // The account and host are set before any FavouriteRequests is made; requests read them when
    // they are sent.
    FavouriteRequestsTest()
    {
        settings.set("service_host", service.host());
        session.acct_user = "u1";
        session.acct_pass = "p1";
    }

    // The path and query the service saw for a request to address.
    static QString target(const QByteArray& address)
    {
        const QString url = QString::fromLatin1(address);
        // Keeps the address from "/OpFav" on, the path and query the server records, so a full
        // address can be compared with what the service saw.
        return url.mid(url.indexOf("/OpFav"));
    }

    FavouriteService service;
    AppSettings settings;
    Session session;
};

} // namespace

TEST_F(FavouriteRequestsTest, AddAndDeleteNameTheAccountAndTheRow)
{
    FavouriteRequests requests(settings, session);
    std::optional<bool> added;
    std::optional<bool> removed;
    requests.add("11", [&](bool accepted) { added = accepted; });
    // The listing's cells may hold stray blanks around the id; the service gets the id.
    requests.remove("  77\t", [&](bool accepted) { removed = accepted; });
    // Both are counted at once, before either page can have come back.
    EXPECT_EQ(requests.in_flight(), 2);
    ASSERT_TRUE(wait_until([&] { return added && removed; }));
    EXPECT_TRUE(*added);
    EXPECT_TRUE(*removed);
    EXPECT_EQ(requests.in_flight(), 0);
    // Sorted on both sides because the two requests run on separate loaders and may reach the
    // server in either order.
    QStringList sent = service.server().requests();
    sent.sort();
    QStringList expected = {target(address::add_favourite(service.host(), "u1", "p1", "11")),
                            target(address::delete_favourite(service.host(), "u1", "p1", "77"))};
    expected.sort();
    EXPECT_EQ(sent, expected);
}

TEST_F(FavouriteRequestsTest, OnlyTheServicesOwnOkIsAccepted)
{
    // In the down case the answer is still RESULT=OK, but the host names a closed port, so the
    // loader makes its own page, from_server is false, and the request is not accepted.
    const struct {
        const char* name;
        std::string answer;
        bool down;
        bool accepted;
    } cases[] = {
        {"ok", "RESULT=OK", false, true},
        {"refused", "RESULT=FAIL not yours", false, false},
        {"error page", "<html>Server error</html>", false, false},
        {"down", "RESULT=OK", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.set_answer(c.answer);
        settings.set("service_host", c.down ? QStringLiteral("127.0.0.1:%1").arg(closed_port()) : service.host());
        FavouriteRequests requests(settings, session);
        std::optional<bool> answer;
        requests.remove("80", [&](bool accepted) { answer = accepted; });
        ASSERT_TRUE(wait_until([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.accepted);
    }
}

TEST_F(FavouriteRequestsTest, EachOfQuickRequestsIsAnsweredOnItsOwn)
{
    // Run once with an accepting and once with a refusing service, so a mix-up between the two
    // answers would show in either run.
    for (const std::string answer : {"RESULT=OK", "RESULT=FAIL"}) {
        SCOPED_TRACE(answer);
        service.set_answer(answer);
        FavouriteRequests requests(settings, session);
        QStringList answered;
        // The second comes before the first answer can; neither supersedes the other.
        requests.add("11", [&](bool accepted) { answered << QStringLiteral("11 %1").arg(accepted); });
        requests.add("13", [&](bool accepted) { answered << QStringLiteral("13 %1").arg(accepted); });
        // Waits for in_flight to reach 0 as well, since the count drops before each answer runs.
        ASSERT_TRUE(wait_until([&] { return answered.size() == 2 && requests.in_flight() == 0; }));
        answered.sort();
        const int ok = answer == "RESULT=OK";
        // The expected strings are built with the same arg as the answers, so each carries the
        // accepted value 1 or 0.
        EXPECT_EQ(answered, QStringList({QStringLiteral("11 %1").arg(ok), QStringLiteral("13 %1").arg(ok)}));
    }
}
