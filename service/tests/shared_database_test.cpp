// Two service processes on different ports sharing one PostgreSQL database, as an
// operator runs them behind a balancer: what one is told, the other serves.
#include "page_reader.h"
#include "store_site.h"

#include "service/gbk.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

namespace hh::service {
namespace {

using test::PageLines;
using test::StoreKind;
using test::StoreSite;

std::string fetch(int port, const std::string& path)
{
    httplib::Client client("127.0.0.1", port);
    auto res = client.Get(path.c_str());
    if (!res)
        throw std::runtime_error("GET " + path + " failed");
    if (res->status != 200)
        throw std::runtime_error("GET " + path + " answered " + std::to_string(res->status));
    return gbk_to_utf8(res->body);
}

// The name the account page gives, empty when it gives none.
std::string new_account(int port)
{
    const PageLines p(fetch(port, "/RandomUser.aspx"));
    for (const auto& line : p.lines)
        if (line.rfind("<BODY>hh", 0) == 0)
            return line.substr(6);
    return {};
}

// Product code -> price cell of every search row for the word.
std::map<std::string, std::string> prices(int port, const std::string& word)
{
    const PageLines p(fetch(port, "/ListAll.aspx?word=" + word));
    std::map<std::string, std::string> cells;
    for (size_t start : p.row_starts()) {
        const auto c = p.cells(start, 7);
        cells[c[1]] = c[6];
    }
    return cells;
}

// The offer number of the first search row for the word.
std::string first_offer(int port, const std::string& word)
{
    const PageLines p(fetch(port, "/ListAll.aspx?word=" + word));
    return p.cells(p.row_starts().at(0), 2)[0];
}

class SharedDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        site_ = std::make_unique<StoreSite>(StoreKind::Postgres);
        QStringList options;
        for (const auto& o : site_->options())
            options << QString::fromStdString(o);
        // Both start on a database without tables; one of them builds it.
        first_ = std::make_unique<hh::testing::ServiceProcess>(QString(), options);
        second_ = std::make_unique<hh::testing::ServiceProcess>(QString(), options);
    }

    std::unique_ptr<StoreSite> site_;
    std::unique_ptr<hh::testing::ServiceProcess> first_, second_;
};

TEST_F(SharedDatabase, AFavouriteAddedThroughOneIsListedByTheOther)
{
    const std::string user = new_account(first_->port());
    ASSERT_FALSE(user.empty());
    const std::string as_user = "u=" + user + "&p=pw";
    EXPECT_NE(fetch(second_->port(), "/OpFav.aspx?" + as_user + "&i=100003").find("RESULT=OK"), std::string::npos);

    const PageLines listed(fetch(first_->port(), "/ListAllMyFav.aspx?" + as_user));
    ASSERT_EQ(listed.row_starts().size(), 2u) << "header and one favourite";
    const auto row = listed.cells(listed.row_starts()[1], 3);
    EXPECT_EQ(row[1], user);
    EXPECT_EQ(row[2], "100003");
    // The password the second bound holds on the first too.
    EXPECT_NE(fetch(first_->port(), "/OpFav.aspx?u=" + user + "&p=other&i=100004").find("refused account"),
              std::string::npos);
}

TEST_F(SharedDatabase, APriceSetOnTheDatabaseIsSeenByBoth)
{
    // Both hold the catalogue in memory after a first search.
    const auto before = prices(first_->port(), "ipod");
    ASSERT_EQ(prices(second_->port(), "ipod"), before);
    ASSERT_FALSE(before.empty());
    const std::string product_code = before.rbegin()->first;

    EXPECT_EQ(first_->command({"set-price", QString::fromStdString(product_code), "0.02"}), 0);
    EXPECT_EQ(prices(first_->port(), "ipod").at(product_code), "0.02");
    EXPECT_EQ(prices(second_->port(), "ipod").at(product_code), "0.02");
    // Cheapest first: it leads the rows now, and its history ends at the new price.
    const std::string offer_number = first_offer(second_->port(), "ipod");
    const PageLines history(fetch(second_->port(), "/PriceHistory.aspx?i=" + offer_number));
    ASSERT_FALSE(history.row_starts().empty());
    EXPECT_EQ(history.cells(history.row_starts().back(), 2)[1], "0.02");
    EXPECT_EQ(first_->command({"reprice", "--share", "100", "--seed", "5"}), 0);
    const auto moved = prices(first_->port(), "ipod");
    EXPECT_NE(moved.at(product_code), "0.02");
    EXPECT_EQ(prices(second_->port(), "ipod"), moved);
}

// Processes sharing a data folder keep one file of the search index there, and the next
// start on it serves what they served.
TEST_F(SharedDatabase, BothKeepTheSearchIndexInTheirDataFolderForTheNextStart)
{
    EXPECT_EQ(first_->command({"set-price", "TB000001", "0.02"}), 0);
    const auto before = prices(first_->port(), "ipod");
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(prices(second_->port(), "ipod"), before);
    first_.reset();
    second_.reset();

    const std::filesystem::path data = site_->options().at(3);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(data))
        files.push_back(entry.path().filename().string());
    EXPECT_NE(std::find(files.begin(), files.end(), "hhbj-service-pg.index"), files.end());
    EXPECT_TRUE(std::none_of(files.begin(), files.end(), [](const std::string& f) { return f.find(".new") != std::string::npos; }))
        << "a file half written is left";

    QStringList options;
    for (const auto& o : site_->options())
        options << QString::fromStdString(o);
    const hh::testing::ServiceProcess again(QString(), options);
    EXPECT_EQ(prices(again.port(), "ipod"), before);
}

TEST_F(SharedDatabase, ConcurrentAccountPagesNeverGiveTheSameName)
{
    // Every process lets one address take a burst of accounts at once.
    constexpr int kPerProcess = 8;
    std::vector<std::string> names(2 * kPerProcess);
    std::vector<std::thread> clients;
    for (int i = 0; i < 2 * kPerProcess; ++i)
        clients.emplace_back([&, i] {
            try {
                names[size_t(i)] = new_account(i % 2 ? second_->port() : first_->port());
            } catch (const std::exception&) {
                // Left empty: counted as a failure below.
            }
        });
    for (auto& c : clients)
        c.join();
    std::set<std::string> distinct;
    for (const auto& n : names) {
        EXPECT_FALSE(n.empty());
        distinct.insert(n);
    }
    EXPECT_EQ(distinct.size(), names.size());
    EXPECT_EQ(site_->number("SELECT count(*) FROM accounts"), std::int64_t(names.size()));
}

} // namespace
} // namespace hh::service
