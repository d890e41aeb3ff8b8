// Every page over real HTTP, against a server running in this process on a free
// loopback port, once on each kind of store.
#include "jpeg_header.h"
#include "page_reader.h"
#include "store_site.h"
#include "service/catalogue.h"
#include "service/cli.h"
#include "service/gbk.h"
#include "service/identifiers.h"
#include "service/instant.h"
#include "service/pictures.h"
#include "service/price.h"
#include "service/price_history.h"
#include "service/server.h"
#include "service/store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace hh::service {
namespace {

using test::PageLines;
using test::StoreKind;
using test::StoreSite;

// One answer from the server. raw keeps the bytes for checks on markup and JPEG headers. text is
// what cell parsing and searches for Chinese literals use, because those literals are UTF-8 in
// this source while the pages arrive in GBK.
struct Reply {
    int status = 0;
    std::string content_type;
    std::string raw;   // as sent
    std::string text;  // pages converted from GBK; pictures as sent
};

// A query value as the client's browser sends it: GBK bytes, percent-encoded.
std::string q(const std::string& utf8)
{
    // The order matters: the text is converted to GBK first and only then percent-encoded.
    // Encoding the UTF-8 bytes directly would send different bytes, which the server would decode
    // as other characters. Reserved characters such as "&" and "/" also get escaped here, so "H&M"
    // stays one value instead of splitting the query.
    return percent_encode(utf8_to_gbk(utf8));
}

// Each test runs once per StoreKind on a fresh StoreSite. The store is opened with the fixture's
// FixedClock and served by a Server on a loopback port. All requests go through client_, and
// command() reaches the same data through the command line with the same clock.
class ServiceHttp : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override
    {
        // The order is fixed by references: the store needs the site, and the Server holds
        // *store_. clock_ is handed to the store so that times the server writes match what tests
        // compute from clock_.now_s().
        site_ = std::make_unique<StoreSite>(GetParam());
        store_ = site_->open(clock_);
        // The logger may be called from the server's own threads, so every append to log_ takes
        // log_mutex_. log_when reads under the same lock.
        server_ = std::make_unique<Server>(*store_, [this](const std::string& line) {
            std::lock_guard lock(log_mutex_);
            log_.push_back(line);
        });
        // Port 0 lets the system pick a free port. start() returns the port actually bound, and
        // both the client and host() are built from it.
        port_ = server_->start("127.0.0.1", 0);
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    }

    void TearDown() override
    {
        // The client is dropped before the server so that no connection is open when the server
        // stops. store_ and site_ are destroyed afterwards with the fixture, after the server that
        // refers to the store.
        client_.reset();
        server_.reset();
    }

    // The service's command line on this test's store; 0 when it succeeded.
    int command(std::vector<std::string> args)
    {
        // The site's options are appended so the command opens the same data folder or database
        // the server is using. args is taken by value, so callers' vectors are not changed.
        for (const auto& option : site_->options())
            args.push_back(option);
        std::ostringstream out, err;
        // The command line gets the same clock_ as the server. Prices it sets are therefore
        // stamped exactly clock_.now_s(), which is how the history tests compare times for
        // equality.
        const int code = run_command_line(args, out, err, clock_);
        // A nonzero code is recorded here together with the command's stderr. The code is still
        // returned so callers can ASSERT on it and stop the test.
        EXPECT_EQ(code, 0) << err.str();
        return code;
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

    Reply get(const std::string& path, const httplib::Headers& headers = {})
    {
        auto res = client_->Get(path.c_str(), headers);
        // A transport failure (no connection, timeout) throws, so the test fails with the httplib
        // error text. HTTP error statuses such as 404 or 503 come back as ordinary replies.
        if (!res)
            throw std::runtime_error("GET " + path + " failed: " + httplib::to_string(res.error()));
        Reply r;
        r.status = res->status;
        r.content_type = res->get_header_value("Content-Type");
        r.raw = res->body;
        // rfind with position 0 is a prefix test. Only HTML answers are converted from GBK;
        // pictures and any other type keep their bytes, so text equals raw for them.
        r.text = r.content_type.rfind("text/html", 0) == 0 ? gbk_to_utf8(res->body) : res->body;
        return r;
    }

    PageLines page(const std::string& path)
    {
        const Reply r = get(path);
        // A wrong status is recorded but the body is still parsed, so later checks in the test run
        // and show what the page held.
        EXPECT_EQ(r.status, 200) << path;
        return PageLines(r.text);
    }

    // Result rows of a search: the 13 cells the client has always read, or more.
    std::vector<std::vector<std::string>> search(const std::string& query, size_t cells = 13)
    {
        // row_starts gives the line where each table row begins. cells(start, n) reads the n cells
        // that follow it. The default of 13 is the client's layout; tests pass 14 to also read the
        // history-low cell.
        const PageLines p = page("/ListAll.aspx?" + query);
        std::vector<std::vector<std::string>> rows;
        for (size_t start : p.row_starts())
            rows.push_back(p.cells(start, cells));
        return rows;
    }

    // Data rows of a favourites page: the 12 cells the client has always read, or
    // more; the header row left out.
    std::vector<std::vector<std::string>> favourites(const std::string& query, size_t cells = 12)
    {
        const PageLines p = page("/ListAllMyFav.aspx?" + query);
        std::vector<std::vector<std::string>> rows;
        for (size_t start : p.row_starts())
            if (p.line(start + 1).find("序列") == std::string::npos)
                rows.push_back(p.cells(start, cells));
        return rows;
    }

    // Rows of a price history page: time and price.
    std::vector<std::vector<std::string>> history(const std::string& query)
    {
        // Each history row has exactly two cells: the local time text and the formatted price.
        const PageLines p = page("/PriceHistory.aspx?" + query);
        std::vector<std::vector<std::string>> rows;
        for (size_t start : p.row_starts())
            rows.push_back(p.cells(start, 2));
        return rows;
    }

    int set_price(const std::string& product_code, const std::string& price)
    {
        return command({"set-price", product_code, price});
    }

    // A fresh name from the account page; only such names hold favourites.
    std::string account()
    {
        const PageLines p = page("/RandomUser.aspx");
        // Only the first four lines are searched. The name is whatever follows the 6-character
        // "<BODY>" tag on that line; for example, "<BODY>hh12345678" gives "hh12345678".
        for (size_t n = 0; n < 4; ++n)
            if (p.line(n).rfind("<BODY>", 0) == 0)
                return p.line(n).substr(6);
        // The empty name returned after this failure makes later requests fail visibly instead of
        // using some other account.
        ADD_FAILURE() << "no account page";
        return {};
    }

    std::string op_fav(const std::string& query)
    {
        const Reply r = get("/OpFav.aspx?" + query);
        EXPECT_EQ(r.status, 200);
        // The answer is cut from "RESULT=" up to the next '<'; for example, "RESULT=OK</BODY>"
        // gives "RESULT=OK". With no "RESULT=" the empty string makes every comparison fail. With
        // no '<' after it, find gives npos and substr takes the rest of the text.
        const auto at = r.text.find("RESULT=");
        return at == std::string::npos ? std::string() : r.text.substr(at, r.text.find('<', at) - at);
    }

    // The log line is written after the answer went out, so it may trail the reply.
    std::vector<std::string> log_when(size_t lines)
    {
        // The log is polled for up to 10 seconds. log_ is returned either way, so a missing line
        // shows up as a failed comparison rather than a test that hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            {
                std::lock_guard lock(log_mutex_);
                if (log_.size() >= lines || std::chrono::steady_clock::now() > deadline)
                    return log_;
            }
            // The lock is released before yielding, so the server thread can append in between.
            std::this_thread::yield();
        }
    }

    std::unique_ptr<StoreSite> site_;
    // 2026-06-15 13:20:00 UTC: pages and prices do not depend on the hour the test runs at.
    FixedClock clock_{1781529600000};
    // The store is opened in SetUp, not here, because it needs site_ and clock_ to exist first.
    // Members are initialised in declaration order.
    std::unique_ptr<Store> store_;
    std::unique_ptr<Server> server_;
    std::unique_ptr<httplib::Client> client_;
    int port_ = 0;
    // This mutex guards log_ only. The server's logger writes log_ and log_when reads it, on
    // different threads.
    std::mutex log_mutex_;
    std::vector<std::string> log_;
};

TEST_P(ServiceHttp, RandomUserGivesFreshNamesAloneInTheBody)
{
    // Three calls must give three different names. The set collapses any repeats, so a repeated
    // name fails the size check.
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
        const PageLines p = page("/RandomUser.aspx");
        std::string body_line;
        for (size_t n = 0; n < 4; ++n)
            if (p.line(n).find("<BODY>") != std::string::npos)
                body_line = p.line(n);
        // find locates the body line wherever the tag sits, and this assertion then demands the
        // tag opens the line. regex_match below spans the whole rest of the line, so nothing may
        // follow the name.
        ASSERT_EQ(body_line.rfind("<BODY>", 0), 0u);
        const std::string name = body_line.substr(6);
        EXPECT_TRUE(std::regex_match(name, std::regex("hh[0-9]{8}"))) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 3u);
}

TEST_P(ServiceHttp, VersionPageCarriesTheIdentifiers)
{
    // The affiliate identifiers must appear in this exact order between the marker keys, on
    // exactly one line of each version page. count_containing counts lines, so a second copy
    // fails.
    const std::string wanted = std::string("AAA=") + kAffiliatePid + "BBB=" + kAffiliateUnion + "CCC=";
    for (const char* path : {"/Ver/Ver10.html", "/Ver/Ver37.html", "/Ver/Verx.html"}) {
        const PageLines p = page(path);
        EXPECT_EQ(p.count_containing(wanted), 1u) << path;
    }
}

TEST_P(ServiceHttp, SearchRowsFollowTheResultLayout)
{
    const PageLines p = page("/ListAll.aspx?word=ipod&u=&p=");
    const auto starts = p.row_starts();
    // A query that finds at least 20 rows ensures the layout checks below run over many offers,
    // not one.
    ASSERT_GE(starts.size(), 20u);
    // More than one line of the whole page must be an empty cell.
    EXPECT_GT(p.count_containing("<TD></TD>"), 1u);
    std::int64_t last_price = 0;
    for (size_t start : starts) {
        const auto c = p.cells(start, 13);
        // Cell 0 is the offer number. Each row is checked against the store's own record of that
        // offer, not against the catalogue, so prices changed in the store would be seen.
        const auto offer = store_->offer_by_number(std::stoll(c[0]));
        ASSERT_TRUE(offer) << c[0];
        EXPECT_EQ(c[1], offer->product_code);
        EXPECT_EQ(c[2], html_escape(offer->name));
        EXPECT_NE(ascii_lower(c[2]).find("ipod"), std::string::npos);
        EXPECT_EQ(c[3], "http://" + host() + "/pic/" + offer->product_code + ".jpg");
        EXPECT_EQ(c[4], "http://" + host() + "/pic/" + offer->product_code + "_big.jpg");
        EXPECT_EQ(c[5], std::to_string(offer->popularity));
        EXPECT_EQ(c[6], format_price(offer->price_cents));
        // Inside the markup the link's "&" separators are written "&amp;".
        EXPECT_EQ(c[7], "http://" + host() + "/item/" + offer->product_code + ".html?pid=" + kLinkPid + "&amp;unionId=" +
                            kLinkUnion + "&amp;src=hhbj");
        EXPECT_EQ(c[8], offer->merchant);
        EXPECT_EQ(c[9], offer->cxsj);
        EXPECT_EQ(c[10], offer->hdxx);
        // cells(start, 13) maps c[i] to line start+1+i. Cell 11 is therefore line start+12, and it
        // is checked as the literal "<TD></TD>" rather than through the parsed cell.
        EXPECT_EQ(p.line(start + 12), "<TD></TD>");
        EXPECT_EQ(c[12], "No");
        // last_price starts at 0, so the first row passes for any price not below zero. After
        // that, each price must be at least the one before it.
        EXPECT_GE(offer->price_cents, last_price) << "cheapest first";
        last_price = offer->price_cents;
    }
}

TEST_P(ServiceHttp, LatinLettersMatchInAnyCase)
{
    // Offer numbers are collected in row order, so comparing the vectors checks both which offers
    // are found and their order.
    auto numbers = [this](const std::string& word) {
        std::vector<std::string> offer_number;
        for (const auto& row : search("word=" + word))
            offer_number.push_back(row[0]);
        return offer_number;
    };
    const auto lower = numbers("ipod");
    EXPECT_GE(lower.size(), 20u);
    EXPECT_EQ(numbers("IPOD"), lower);
    EXPECT_EQ(numbers("iPod"), lower);
}

TEST_P(ServiceHttp, FindsWordsSentAsPercentEncodedGbk)
{
    struct Case {
        std::string word;
        std::string shown;  // how the word appears in a name cell
    };
    // The name column shows "&" escaped as "&amp;", hence the separate shown text. "/" and "&"
    // test that the GBK percent-encoding carries reserved characters through the query.
    const Case cases[] = {{"H&M", "H&amp;M"}, {"连衣裙", "连衣裙"}, {"礼盒&赠品", "礼盒&amp;赠品"}, {"苹果/APPLE", "苹果/APPLE"}};
    for (const auto& c : cases) {
        size_t expected = 0;
        for (const auto& o : build_catalogue())
            expected += ascii_lower(o.name).find(ascii_lower(c.word)) != std::string::npos;
        ASSERT_GT(expected, 0u) << c.word;
        const auto rows = search("word=" + q(c.word) + "&u=&p=");
        EXPECT_EQ(rows.size(), expected) << c.word;
        for (const auto& row : rows)
            EXPECT_NE(ascii_lower(row[2]).find(ascii_lower(c.shown)), std::string::npos) << row[2];
    }
}

TEST_P(ServiceHttp, ASingleResultIsStillReadable)
{
    // A name no other name contains finds exactly its own offer.
    const auto offers = build_catalogue();
    const Offer* unique = nullptr;
    for (const auto& o : offers) {
        int hits = 0;
        for (const auto& other : offers)
            hits += ascii_lower(other.name).find(ascii_lower(o.name)) != std::string::npos;
        if (hits == 1) {
            unique = &o;
            break;
        }
    }
    ASSERT_NE(unique, nullptr);
    const PageLines p = page("/ListAll.aspx?word=" + q(unique->name));
    ASSERT_EQ(p.row_starts().size(), 1u);
    EXPECT_EQ(p.cells(p.row_starts()[0], 2)[1], unique->product_code);
    // More than one empty cell must still be on the page with a single row. This is the same rule
    // SearchRowsFollowTheResultLayout checks on long result lists.
    EXPECT_GT(p.count_containing("<TD></TD>"), 1u);
}

TEST_P(ServiceHttp, EmptyOrUnknownWordsFindNothing)
{
    // The four queries are: an empty word, no word parameter at all, a word in no name, and a
    // single encoded space.
    for (const std::string& query : std::vector<std::string>{"word=", "", "word=" + q("没有这种商品"), "word=%20"}) {
        const PageLines p = page("/ListAll.aspx?" + query);
        EXPECT_TRUE(p.row_starts().empty()) << query;
    }
}

TEST_P(ServiceHttp, TheFirstPasswordBindsTheAccount)
{
    const std::string alice = account();
    // The first request under this name uses the password "pldox". All later requests with another
    // password are compared against it.
    ASSERT_GE(search("word=ipod&u=" + alice + "&p=pldox").size(), 20u);
    const std::string offer_number = search("word=ipod")[0][0];
    EXPECT_EQ(op_fav("u=" + alice + "&p=pldox&i=" + offer_number), "RESULT=OK");

    for (const auto& row : search("word=ipod&u=" + alice + "&p=pldox"))
        EXPECT_EQ(row[12], row[0] == offer_number ? "Yes" : "No") << row[0];
    // Someone else's password still searches, but sees no favourites.
    for (const auto& row : search("word=ipod&u=" + alice + "&p=other"))
        EXPECT_EQ(row[12], "No");
    EXPECT_EQ(op_fav("u=" + alice + "&p=other&i=" + offer_number), "RESULT=FAIL refused account");

    // The refused favourites page still answers 200. It carries no header row, no account name and
    // no table row at all.
    const Reply refused = get("/ListAllMyFav.aspx?u=" + alice + "&p=other");
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(refused.text.find("序列"), std::string::npos);
    EXPECT_EQ(refused.text.find(alice), std::string::npos);
    EXPECT_EQ(refused.text.find("<TR"), std::string::npos);
    EXPECT_EQ(favourites("u=" + alice + "&p=pldox").size(), 1u);
}

TEST_P(ServiceHttp, FavouritesNeedAUserAndPassword)
{
    // The queries are: empty name and password, password only, name only, and neither (only
    // d=down). Each must give a page with no table.
    for (const char* query : {"u=&p=", "u=&p=pldox", "u=bob&p=", "d=down"}) {
        const Reply r = get(std::string("/ListAllMyFav.aspx?") + query);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.text.find("序列"), std::string::npos) << query;
        EXPECT_EQ(r.text.find("<TR"), std::string::npos) << query;
    }
}

TEST_P(ServiceHttp, FavouriteRequestsSayWhyTheyFail)
{
    const std::string carol = account();
    // A first successful favourite sets up the account with password "pw". Each case below then
    // breaks exactly one thing.
    ASSERT_EQ(op_fav("u=" + carol + "&p=pw&i=100001"), "RESULT=OK");
    struct Case {
        std::string query;
        const char* answer;
    };
    // Missing fields are reported before account checks, and account checks before offer or
    // favourite lookups. So a missing i under a valid account reads "missing values", while a
    // non-numeric i or uf reads "unknown offer" or "unknown favourite".
    const Case cases[] = {
        {"u=" + carol + "&p=pw", "RESULT=FAIL missing values"},
        {"u=" + carol + "&p=&i=100001", "RESULT=FAIL missing values"},
        {"u=&p=pw&i=100001", "RESULT=FAIL missing values"},
        {"u=" + carol + "&p=wrong&i=100001", "RESULT=FAIL refused account"},
        {"u=hh99999999&p=pw&i=100001", "RESULT=FAIL refused account"},
        {"u=" + carol + "&p=pw&i=999999", "RESULT=FAIL unknown offer"},
        {"u=" + carol + "&p=pw&i=12ab", "RESULT=FAIL unknown offer"},
        {"u=" + carol + "&p=pw&uf=424242", "RESULT=FAIL unknown favourite"},
        {"u=" + carol + "&p=pw&uf=x", "RESULT=FAIL unknown favourite"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(op_fav(c.query), c.answer) << c.query;
}

TEST_P(ServiceHttp, FavouritesAreAddedListedAndDeleted)
{
    // The first two search rows are the two cheapest offers. Favourites are expected back in the
    // order they were added, which here matches rows[0] and rows[1].
    const auto rows = search("word=" + q("婴儿奶粉"));
    ASSERT_GE(rows.size(), 2u);
    const std::string first = rows[0][0], second = rows[1][0];
    const std::string dave = account(), erin = account();
    const std::string as_dave = "u=" + dave + "&p=pw";
    EXPECT_EQ(op_fav(as_dave + "&i=" + first), "RESULT=OK");
    EXPECT_EQ(op_fav(as_dave + "&i=" + second), "RESULT=OK");
    // Adding the same offer again still answers OK, yet the list below holds two rows, not three.
    EXPECT_EQ(op_fav(as_dave + "&i=" + first), "RESULT=OK") << "adding again keeps one favourite";

    const PageLines p = page("/ListAllMyFav.aspx?" + as_dave);
    const auto starts = p.row_starts();
    // Three row starts are expected: the header row plus the two favourites.
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(p.line(starts[0] + 1), "<TD>序列</TD>");
    const auto list = favourites(as_dave);
    ASSERT_EQ(list.size(), 2u);
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& f = list[i];
        // rows[i][0] is the offer number, so favourite i is checked against the offer it was made
        // from.
        const auto offer = store_->offer_by_number(std::stoll(rows[i][0]));
        EXPECT_EQ(f[1], dave);
        // In a favourites row, cell 0 is the favourite's own number, cell 1 the account name and
        // cell 2 the offer number.
        EXPECT_EQ(f[2], rows[i][0]);
        EXPECT_EQ(f[3], offer->product_code);
        EXPECT_EQ(f[4], html_escape(offer->name));
        EXPECT_EQ(f[5], "http://" + host() + "/pic/" + offer->product_code + ".jpg");
        EXPECT_EQ(f[6], "http://" + host() + "/pic/" + offer->product_code + "_big.jpg");
        EXPECT_TRUE(std::regex_match(f[7], std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << f[7];
        EXPECT_EQ(f[8], format_price(offer->price_cents));
        // Cell 8 is the price when stored and cell 9 the current price. Both are equal here
        // because no price changed.
        EXPECT_EQ(f[9], format_price(offer->price_cents));
        EXPECT_NE(f[10].find("=mm_"), std::string::npos);
        EXPECT_NE(f[10].find("&amp;unionId="), std::string::npos);
        EXPECT_EQ(f[11], offer->merchant);
    }
    // Favourite numbers ascend down the list.
    EXPECT_LT(std::stoll(list[0][0]), std::stoll(list[1][0]));

    // Deleting by uf takes the favourite's number from cell 0, not the offer number. Another
    // account gets the same answer as for a number that does not exist.
    EXPECT_EQ(op_fav("u=" + erin + "&p=pw&uf=" + list[0][0]), "RESULT=FAIL unknown favourite") << "not erin's";
    EXPECT_EQ(op_fav(as_dave + "&uf=" + list[0][0]), "RESULT=OK");
    EXPECT_EQ(op_fav(as_dave + "&uf=" + list[0][0]), "RESULT=FAIL unknown favourite");
    const auto after = favourites(as_dave);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0][2], second);
}

TEST_P(ServiceHttp, PriceDropsListOnlyChangedPrices)
{
    const auto rows = search("word=" + q("电冰箱"));
    ASSERT_GE(rows.size(), 2u);
    const std::string as_frank = "u=" + account() + "&p=pw";
    ASSERT_EQ(op_fav(as_frank + "&i=" + rows[0][0]), "RESULT=OK");
    ASSERT_EQ(op_fav(as_frank + "&i=" + rows[1][0]), "RESULT=OK");
    // Before any price changes, the d=down list is empty even though both favourites exist.
    EXPECT_TRUE(favourites(as_frank + "&d=down").empty());

    // The command-line tool writes while this server holds the same store open.
    ASSERT_EQ(command({"set-price", rows[1][1], "1.5"}), 0);

    // The command ran in this process with its own store while the server stayed up. The next page
    // must already reflect the new price.
    const auto drops = favourites(as_frank + "&d=down");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0][3], rows[1][1]);
    // rows[1][6] is the search price at the time the favourite was stored. Cell 8 keeps it while
    // cell 9 shows the new one.
    EXPECT_EQ(drops[0][8], rows[1][6]) << "stored price stays";
    EXPECT_EQ(drops[0][9], "1.5");
    EXPECT_EQ(favourites(as_frank).size(), 2u);
    // At 1.5 the changed offer now sorts first in search results.
    EXPECT_EQ(search("word=" + q("电冰箱"))[0][6], "1.5");
}

TEST_P(ServiceHttp, PricesChangedElsewhereAreSeenAtOnce)
{
    // The first search leaves the catalogue in the server's memory.
    const auto before = search("word=ipod");
    ASSERT_GE(before.size(), 3u);
    // The last row is the dearest because rows are sorted cheapest first.
    const std::string dearest = before.back()[1];
    ASSERT_NE(before.front()[1], dearest);

    // The price tools open the data folder with a store of their own, as they do
    // from their own process.
    ASSERT_EQ(command({"set-price", dearest, "0.01"}), 0);
    const auto after = search("word=ipod");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.front()[1], dearest) << "cheapest first again";
    EXPECT_EQ(after.front()[6], "0.01");
    const Reply comparison = get("/list.aspx?k=ipod");
    // The comparison page shows prices after a "&yen;" entity, so the new price must appear there
    // too.
    EXPECT_NE(comparison.text.find("&yen;0.01"), std::string::npos);

    // With --share 100 and a fixed seed, reprice changes prices in a way that repeats from run to
    // run.
    ASSERT_EQ(command({"reprice", "--share", "100", "--seed", "7"}), 0);
    // A second store opened on the same site serves as an independent reference for what reprice
    // wrote.
    const auto elsewhere = site_->open();
    std::int64_t last = 0;
    for (const auto& row : search("word=ipod")) {
        const auto offer = elsewhere->offer_by_number(std::stoll(row[0]));
        ASSERT_TRUE(offer);
        // Every row must show the price the other store reads, and the order must still go
        // cheapest first.
        EXPECT_EQ(row[6], format_price(offer->price_cents)) << row[1];
        EXPECT_GE(offer->price_cents, last);
        last = offer->price_cents;
    }
}

TEST_P(ServiceHttp, PriceHistoryPageGivesTheSeededPast)
{
    // The FixedClock gives the same now on every run, so the bounds below do not depend on when
    // the test runs.
    const std::int64_t now = clock_.now_s();
    for (const std::int64_t offer_number : {100001, 100600, 101152}) {
        const auto rows = history("i=" + std::to_string(offer_number));
        const auto points = store_->price_history(offer_number);
        ASSERT_GE(rows.size(), 2u) << offer_number;
        // Page rows and store points must be the same length and compared pairwise, so order and
        // count both matter.
        ASSERT_EQ(rows.size(), points.size()) << offer_number;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_TRUE(std::regex_match(rows[i][0], std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << rows[i][0];
            // local_time_text renders a stored second count the way the page shows it.
            EXPECT_EQ(rows[i][0], local_time_text(points[i].at_s));
            EXPECT_EQ(rows[i][1], format_price(points[i].price_cents));
            if (i > 0) {
                // Strictly greater times mean no two points share a second.
                EXPECT_GT(points[i].at_s, points[i - 1].at_s) << offer_number << ": oldest first";
            }
        }
        // Half a year back, up to yesterday, ending at today's price.
        EXPECT_GE(points.front().at_s, local_day_minute(now, kSeededDays + 1, 0)) << rows.front()[0];
        EXPECT_LT(points.front().at_s, local_day_minute(now, kSeededDays - 2, 0)) << rows.front()[0];
        EXPECT_LT(points.back().at_s, local_day_minute(now, 0, 0)) << rows.back()[0];
        // The last history point's price equals the offer's current price.
        EXPECT_EQ(rows.back()[1], format_price(store_->offer_by_number(offer_number)->price_cents));
    }
}

TEST_P(ServiceHttp, SetPriceAndRepriceAddToTheHistory)
{
    const std::string product_code = store_->offer_by_number(100002)->product_code;
    const auto before = history("i=100002");
    ASSERT_EQ(set_price(product_code, "12.34"), 0);
    const auto after = history("i=100002");
    // One set-price adds exactly one point.
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back()[1], "12.34");
    // The point is stamped with clock_.now_s(), as the command got clock_.
    EXPECT_EQ(after.back()[0], local_time_text(clock_.now_s()));
    EXPECT_EQ(store_->price_history(100002).back().at_s, clock_.now_s());

    ASSERT_EQ(set_price(product_code, "12.34"), 0);
    // Setting the price it already has adds no point.
    EXPECT_EQ(history("i=100002").size(), after.size()) << "the same price is no change";

    const size_t other = history("i=100003").size();
    ASSERT_EQ(command({"reprice", "--share", "100", "--seed", "3"}), 0);
    // Both sampled offers must gain exactly one point from one reprice run with --share 100, and
    // end at their current price.
    for (const auto& [offer_number, was] : {std::pair{std::int64_t(100002), after.size()}, {std::int64_t(100003), other}}) {
        const auto now = history("i=" + std::to_string(offer_number));
        ASSERT_EQ(now.size(), was + 1) << offer_number;
        EXPECT_EQ(now.back()[1], format_price(store_->offer_by_number(offer_number)->price_cents)) << offer_number;
    }
}

TEST_P(ServiceHttp, UnknownOffersHaveAnEmptyHistory)
{
    // Inputs checked: unknown, zero, letters, empty, missing, negative, trailing letters, exponent
    // form, an encoded space, and the number under another key.
    for (const char* query : {"i=999999", "i=0", "i=abc", "i=", "", "i=-1", "i=100001x", "i=1e5", "i=%20", "x=100001"}) {
        const Reply r = get(std::string("/PriceHistory.aspx?") + query);
        EXPECT_EQ(r.status, 200) << query;
        // Even the not-found page is GBK HTML with status 200.
        EXPECT_EQ(r.content_type, "text/html; charset=GBK") << query;
        const PageLines p(r.text);
        EXPECT_TRUE(p.row_starts().empty()) << query;
        // count_containing checks that not a single cell appears anywhere, beyond the absence of
        // rows.
        EXPECT_EQ(p.count_containing("<TD>"), 0u) << query;
        EXPECT_NE(r.text.find("没有这件商品"), std::string::npos) << query;
    }
}

TEST_P(ServiceHttp, SearchRowsMarkOffersAtTheirLowestPrice)
{
    auto check = [&](const std::string& word) {
        const PageLines p = page("/ListAll.aspx?word=" + word);
        const auto starts = p.row_starts();
        size_t marked = 0;
        // The window start is now minus kLowWindowDays days. The cast to int64 comes before the
        // multiplication by 86400, so the product is computed in 64 bits.
        const std::int64_t since = clock_.now_s() - std::int64_t(kLowWindowDays) * 86400;
        for (size_t start : starts) {
            const auto cells = p.cells(start, 14);
            const std::int64_t offer_number = std::stoll(cells[0]);
            std::vector<TimedPrice> timed;
            for (const auto& point : store_->price_history(offer_number))
                timed.push_back({point.at_s, point.price_cents});
            // The expected mark is recomputed from the store's full history with the same
            // at_history_low the service uses. The page must agree for every row.
            const bool low = at_history_low(timed, store_->offer_by_number(offer_number)->price_cents, since);
            EXPECT_EQ(cells[13], low ? "历史低价" : " ") << cells[1];
            // Readers size their progress by the lines holding an empty cell: the new
            // cell must not add to them.
            EXPECT_EQ(p.line(start + 14).find("<TD></TD>"), std::string::npos) << cells[1];
            marked += low;
        }
        // The pair returns the rows seen and how many of them were marked.
        return std::pair{starts.size(), marked};
    };
    size_t rows = 0, marked = 0;
    for (const char* word : {"ipod", "G", "a"}) {
        const auto [r, m] = check(word);
        rows += r;
        marked += m;
    }
    // Across the three words, at least one row must be marked and at least one left unmarked, so
    // neither result can pass by default.
    EXPECT_GT(marked, 0u);
    EXPECT_LT(marked, rows);

    // A price below every earlier one is marked at once; one far above is not.
    const auto ipod = search("word=ipod", 14);
    ASSERT_GE(ipod.size(), 2u);
    // The dearest offer drops to 0.01, below any price it had. The cheapest jumps to 99999, far
    // above. Rows are matched by product code because the order changes.
    ASSERT_EQ(set_price(ipod.back()[1], "0.01"), 0);
    ASSERT_EQ(set_price(ipod.front()[1], "99999"), 0);
    for (const auto& row : search("word=ipod", 14)) {
        if (row[1] == ipod.back()[1]) {
            EXPECT_EQ(row[13], "历史低价");
        }
        if (row[1] == ipod.front()[1]) {
            EXPECT_EQ(row[13], " ");
        }
    }
}


TEST_P(ServiceHttp, AWordAskedAgainStillMarksEachAccountsFavouritesAndLowsThatCameWithTime)
{
    // The same word again and again, as nobody: the second answer may be the first one kept.
    const auto first = search("word=ipod", 14);
    ASSERT_GE(first.size(), 2u);
    // The repeated anonymous search must give exactly the same 14 cells each time.
    EXPECT_EQ(search("word=ipod", 14), first);
    for (const auto& row : first)
        EXPECT_EQ(row[12], "No") << row[1];

    const std::string as_gina = "u=" + account() + "&p=pw";
    ASSERT_EQ(op_fav(as_gina + "&i=" + first[1][0]), "RESULT=OK");
    // The same word under the account: row 1 was its favourite, so only that row reads "Yes". The
    // order is unchanged because no price changed.
    const auto hers = search(as_gina + "&word=ipod", 14);
    ASSERT_EQ(hers.size(), first.size());
    for (size_t i = 0; i < hers.size(); ++i)
        EXPECT_EQ(hers[i][12], i == 1 ? "Yes" : "No") << hers[i][1];
    // The anonymous answer must not pick up the account's mark.
    EXPECT_EQ(search("word=ipod", 14), first) << "nobody else sees her mark";

    // Long after every price was set, an offer has been at its price for the whole
    // window: rows unmarked before are marked now, with nothing else changed.
    clock_.advance_ms(std::int64_t(kLowWindowDays + 400) * 86400 * 1000);
    const std::int64_t since = clock_.now_s() - std::int64_t(kLowWindowDays) * 86400;
    size_t newly_marked = 0;
    for (const auto& row : search("word=ipod", 14)) {
        std::vector<TimedPrice> timed;
        for (const auto& point : store_->price_history(std::stoll(row[0])))
            timed.push_back({point.at_s, point.price_cents});
        // Marks are recomputed against the moved clock's window. Every row must match, and at
        // least one row unmarked before must now be marked.
        const bool low = at_history_low(timed, store_->offer_by_number(std::stoll(row[0]))->price_cents, since);
        EXPECT_EQ(row[13], low ? "历史低价" : " ") << row[1];
        // The earlier row is found by offer number, cell 0, rather than by position.
        const auto before = std::find_if(first.begin(), first.end(), [&](const auto& r) { return r[0] == row[0]; });
        newly_marked += before != first.end() && (*before)[13] == " " && low;
    }
    EXPECT_GT(newly_marked, 0u);
}
TEST_P(ServiceHttp, FavouritesCarryTheirLowestAndHighestPriceSinceStored)
{
    const std::string as_gina = "u=" + account() + "&p=pw";
    const auto offer = store_->offer_by_number(100005);
    ASSERT_EQ(op_fav(as_gina + "&i=100005"), "RESULT=OK");
    // The stored price is the offer's price at the moment the favourite was made.
    const std::string stored = format_price(offer->price_cents);
    auto row = favourites(as_gina, 14);
    ASSERT_EQ(row.size(), 1u);
    // Cells 12 and 13 are the lowest and highest price since storing. With no change yet, both
    // equal the stored price.
    EXPECT_EQ(row[0][12], stored);
    EXPECT_EQ(row[0][13], stored);

    // The three prices set give a low of 1.5 and a high of 99999, and leave 50 as the current
    // price.
    ASSERT_EQ(set_price(offer->product_code, "1.5"), 0);
    ASSERT_EQ(set_price(offer->product_code, "99999"), 0);
    ASSERT_EQ(set_price(offer->product_code, "50"), 0);
    row = favourites(as_gina, 14);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][8], stored) << "stored price";
    EXPECT_EQ(row[0][9], "50") << "current price";
    EXPECT_EQ(row[0][12], "1.5");
    EXPECT_EQ(row[0][13], "99999");
    // The current price 50 differs from the stored one, so the d=down list holds the same row.
    EXPECT_EQ(favourites(as_gina + "&d=down", 14), row);

    // The header row names the two cells; the client's twelve stay where they were.
    const PageLines p = page("/ListAllMyFav.aspx?" + as_gina);
    // at(0) fails loudly if the page has no rows. Row 0 is the header.
    const auto header = p.cells(p.row_starts().at(0), 14);
    EXPECT_EQ(header[0], "序列");
    EXPECT_EQ(header[11], "商家");
    EXPECT_EQ(header[12], "收藏后最低价");
    EXPECT_EQ(header[13], "收藏后最高价");
}

TEST_P(ServiceHttp, ComparisonPageListsTheOffers)
{
    const auto rows = search("word=" + q("H&M"));
    ASSERT_FALSE(rows.empty());
    // The client may send the name as its page showed it, "&" still written "&amp;".
    const std::string shown = rows[0][2];
    // shown comes from a search for a word containing "&", so it holds "&amp;". find would give
    // npos otherwise, and replace would throw.
    std::string plain = shown;
    plain.replace(plain.find("&amp;"), 5, "&");
    // Both the escaped and the plain form of the name must find the page, which shows the escaped
    // name, the merchant (cell 8) and the price (cell 6).
    for (const std::string& name : {shown, plain}) {
        const Reply r = get("/list.aspx?k=" + q(name));
        EXPECT_EQ(r.status, 200);
        EXPECT_NE(r.text.find(shown), std::string::npos) << name;
        EXPECT_NE(r.text.find(rows[0][8]), std::string::npos);
        EXPECT_NE(r.text.find(rows[0][6]), std::string::npos);
    }
    const Reply none = get("/list.aspx?k=" + q("没有这种商品"));
    EXPECT_EQ(none.status, 200);
    EXPECT_NE(none.text.find("没有找到"), std::string::npos);
}

TEST_P(ServiceHttp, SiteRootAndFeedbackPage)
{
    const Reply root = get("/");
    EXPECT_EQ(root.status, 200);
    EXPECT_NE(root.text.find("禾禾比价"), std::string::npos);
    EXPECT_NE(root.text.find("contact.html"), std::string::npos);
    // The root links to a comparison page with its word as percent-encoded GBK, which reads the
    // same in text and raw since it is ASCII.
    EXPECT_NE(root.text.find("/list.aspx?k=" + q("舌尖中国")), std::string::npos);

    const Reply contact = get("/contact.html");
    EXPECT_NE(contact.text.find("用户反馈"), std::string::npos);
    EXPECT_NE(contact.text.find("<FORM"), std::string::npos);
    // A fresh store holds no feedback. A single GET carrying contact and msg stores one.
    EXPECT_EQ(store_->feedback_count(), 0);
    const Reply thanks = get("/contact.html?contact=" + q("小王") + "&msg=" + q("很好用"));
    EXPECT_NE(thanks.text.find("感谢"), std::string::npos);
    EXPECT_EQ(store_->feedback_count(), 1);
}

// Nobody fills the service's disk through the feedback form: each message is bounded,
// each address may leave a few and then one a minute, and the store keeps a total; each
// refusal is a page that says which, and stores nothing.
TEST_P(ServiceHttp, FeedbackIsBoundedInSizeRateAndTotal)
{
    ServiceLimits limits;
    limits.max_feedback_bytes = 100;
    limits.feedback_burst = 3;
    limits.max_feedback_total = 4;
    // This second server shares the store but has its own limits and a logger that drops lines.
    // Its allowance per address starts empty, apart from the fixture's server.
    Server bounded(*store_, [](const std::string&) {}, limits);
    httplib::Client client("127.0.0.1", bounded.start("127.0.0.1", 0));
    const auto leave = [&](const std::string& message) {
        auto res = client.Get(("/contact.html?contact=a&msg=" + q(message)).c_str());
        if (!res)
            throw std::runtime_error("no answer");
        return std::pair(res->status, gbk_to_utf8(res->body));
    };
    // Each step gives the status, the text the reply must contain, and the stored count after it.
    // Refused steps leave the count where it was.
    const struct {
        const char* name;
        std::string message;
        int status;
        const char* says;
        std::int64_t stored;
    } steps[] = {
        {"too long", std::string(100, 'x'), 413, "留言过长", 0},
        {"first", "一", 200, "感谢", 1},
        {"second", "二", 200, "感谢", 2},
        {"third", "三", 200, "感谢", 3},
        {"fourth too soon", "四", 429, "留言太频繁", 3},
    };
    for (const auto& s : steps) {
        const auto [status, text] = leave(s.message);
        EXPECT_EQ(status, s.status) << s.name;
        EXPECT_NE(text.find(s.says), std::string::npos) << s.name << ": " << text;
        EXPECT_EQ(store_->feedback_count(), s.stored) << s.name;
    }
    // With the allowance fresh (a server of its own), the store at its total refuses.
    store_->add_feedback("b", "from elsewhere");
    Server other(*store_, [](const std::string&) {}, limits);
    httplib::Client other_client("127.0.0.1", other.start("127.0.0.1", 0));
    auto res = other_client.Get(("/contact.html?msg=" + q("满了吗")).c_str());
    ASSERT_TRUE(res);
    // A new server has a fresh per-address allowance, so only the store's total can refuse here,
    // with 503.
    EXPECT_EQ(res->status, 503);
    EXPECT_NE(gbk_to_utf8(res->body).find("留言箱已满"), std::string::npos);
    EXPECT_EQ(store_->feedback_count(), 4);
}

TEST_P(ServiceHttp, ProductPagesAndPictures)
{
    // The product code in cell 1 is used for both the item page and the two pictures.
    const auto rows = search("word=ipad2");
    ASSERT_FALSE(rows.empty());
    const std::string product_code = rows[0][1];
    const Reply item = get("/item/" + product_code + ".html?pid=mm_1_2_3&unionId=4&src=hhbj");
    EXPECT_EQ(item.status, 200);
    EXPECT_NE(item.text.find(rows[0][2]), std::string::npos);

    const test::JpegHeaderReader jpeg;
    for (const auto& [suffix, size] : {std::pair{std::string(".jpg"), kThumbnailSize}, {std::string("_big.jpg"), kLargeSize}}) {
        const Reply pic = get("/pic/" + product_code + suffix);
        EXPECT_EQ(pic.status, 200);
        EXPECT_EQ(pic.content_type, "image/jpeg");
        // raw is read because pictures are never converted. Both sides must equal the fixed square
        // size for that suffix.
        const auto read = jpeg.read(pic.raw);
        EXPECT_EQ(read.width, size);
        EXPECT_EQ(read.height, size);
    }
}

TEST_P(ServiceHttp, UnknownThingsAreNotFound)
{
    // The paths are: an unknown route, an unknown product code, an unknown picture, a path with
    // "..", and a Ver path without the page form. Each gives 404 with "404" in the body.
    for (const char* path : {"/nothing.aspx", "/item/XX999999.html", "/pic/XX999999.jpg", "/pic/../x.jpg", "/Ver/x"}) {
        const Reply r = get(path);
        EXPECT_EQ(r.status, 404) << path;
        EXPECT_NE(r.text.find("404"), std::string::npos) << path;
    }
}

TEST_P(ServiceHttp, EveryPageIsGbkMarkup)
{
    const std::string g = account();
    // The list covers normal pages, refusals, favourite operations, not-found history and an
    // unknown path. Error answers must be GBK too.
    for (const std::string& path : {std::string("/RandomUser.aspx"), std::string("/Ver/Ver10.html"),
                                    std::string("/ListAll.aspx?word=ipod"), "/ListAllMyFav.aspx?u=" + g + "&p=h",
                                    "/ListAllMyFav.aspx?u=" + g + "&p=wrong", "/OpFav.aspx?u=" + g + "&p=h&i=100001",
                                    std::string("/list.aspx?k=ipod"), std::string("/"), std::string("/contact.html"),
                                    std::string("/PriceHistory.aspx?i=100001"), std::string("/PriceHistory.aspx?i=x"),
                                    std::string("/item/TB000001.html"), std::string("/missing")}) {
        const Reply r = get(path);
        EXPECT_EQ(r.content_type, "text/html; charset=GBK") << path;
        // The charset meta tag is searched in raw bytes. It is ASCII, so GBK conversion does not
        // affect it.
        EXPECT_NE(r.raw.find("charset=gb2312\">"), std::string::npos) << path;
    }
}

TEST_P(ServiceHttp, AddressesFollowTheHostAskedFor)
{
    // An explicit Host header replaces the default one.
    const auto res = client_->Get("/ListAll.aspx?word=ipod", {{"Host", "shop.example:8080"}});
    ASSERT_TRUE(res);
    const PageLines p(gbk_to_utf8(res->body));
    const auto cells = p.cells(p.row_starts().at(0), 13);
    // Cell 3 is the thumbnail link and cell 7 the item link. Both must start with the scheme and
    // the Host sent.
    EXPECT_EQ(cells[3].rfind("http://shop.example:8080/pic/", 0), 0u) << cells[3];
    EXPECT_EQ(cells[7].rfind("http://shop.example:8080/item/", 0), 0u) << cells[7];
}

TEST_P(ServiceHttp, LogsOneLinePerRequest)
{
    get("/ListAll.aspx?word=ipod");
    get("/missing");
    // Each line is written once its answer went out, so parallel connections may log in either order.
    auto lines = log_when(2);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /ListAll.aspx?word=ipod 200", "GET /missing 404"}));
}

TEST_P(ServiceHttp, LogsNoPassword)
{
    get("/ListAllMyFav.aspx?u=bob&p=secretpw");
    // A name written percent-encoded is still the password to the server.
    get("/ListAll.aspx?word=ipod&%70=secretpw&u=bob");
    auto lines = log_when(2);
    std::sort(lines.begin(), lines.end());
    // Only the value after the password key is masked. The key keeps the form it was sent in,
    // percent-encoded or not.
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /ListAll.aspx?word=ipod&%70=***&u=bob 200",
                                               "GET /ListAllMyFav.aspx?u=bob&p=*** 200"}));
}

// The throw-away cluster of scripts/with_postgres.sh held still with SIGSTOP, as a server
// that hangs does: its kernel still takes connections and keepalives, its processes answer
// nothing. Resumed when the test lets go, whatever happens in it.
class FrozenPostgres {
public:
    FrozenPostgres()
    {
        // HHBJ_TEST_POSTGRES names the socket folder; the cluster's data lies beside it.
        const std::string conninfo = std::getenv("HHBJ_TEST_POSTGRES") ? std::getenv("HHBJ_TEST_POSTGRES") : "";
        const auto start = conninfo.find("host='");
        if (start == std::string::npos)
            return;
        // The socket folder is the text between "host='" (6 characters) and the next quote.
        const auto end = conninfo.find('\'', start + 6);
        const QString socket = QString::fromStdString(conninfo.substr(start + 6, end - start - 6));
        QFile pid_file(socket + "/../data/postmaster.pid");
        if (!pid_file.open(QIODevice::ReadOnly))
            return;
        // The first line of postmaster.pid holds the postmaster's process id. A line that does not
        // parse gives 0 and stops here.
        const pid_t postmaster = pid_t(pid_file.readLine().trimmed().toLong());
        if (postmaster <= 0)
            return;
        // The postmaster and every process it started (the backends, the writers).
        pids_.push_back(postmaster);
        // Every entry in /proc is tried. Entries without a readable stat file are skipped.
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
            QFile stat("/proc/" + entry + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            // Fields are taken after the last ')' because the command name in parentheses may
            // itself contain spaces or ')'. fields[0] is then the state and fields[1] the parent's
            // id.
            const auto fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            // Only direct children of the postmaster are matched.
            if (fields.size() > 1 && fields[1].toLong() == postmaster)
                pids_.push_back(pid_t(entry.toLong()));
        }
        // Processes are stopped only after the whole list is gathered.
        for (const pid_t pid : pids_)
            ::kill(pid, SIGSTOP);
    }
    // Resuming in the destructor continues the cluster even when an ASSERT leaves the test early.
    ~FrozenPostgres() { resume(); }
    // Copying is deleted: two copies holding the same ids would each send SIGCONT when destroyed.
    FrozenPostgres(const FrozenPostgres&) = delete;
    FrozenPostgres& operator=(const FrozenPostgres&) = delete;
    bool frozen() const { return !pids_.empty(); }
    void resume()
    {
        for (const pid_t pid : pids_)
            ::kill(pid, SIGCONT);
        // Clearing the list makes a second resume(), including the destructor's after an explicit
        // call, send nothing.
        pids_.clear();
    }

private:
    std::vector<pid_t> pids_;
};

// A stuck database stops nothing else: routes that need none answer as ever, those that
// need it answer 503 within the connection's bound instead of hanging, and once the
// database moves again the service is back by itself.
TEST_P(ServiceHttp, AFrozenDatabaseStopsOnlyWhatNeedsIt)
{
    // Only the PostgreSQL store has a cluster to freeze.
    if (GetParam() != StoreKind::Postgres)
        GTEST_SKIP() << "freezes the PostgreSQL cluster";
    const std::string needs_database = "/ListAllMyFav.aspx?u=nobody&p=x";
    // This first request must succeed while the database still answers, so the 503 below is due to
    // the freeze.
    ASSERT_EQ(get(needs_database).status, 200);
    FrozenPostgres frozen;
    ASSERT_TRUE(frozen.frozen()) << "the cluster's processes were not found";
    // Far beyond the bound on any wait for the database, so a hang fails instead of
    // holding the test.
    client_->set_read_timeout(std::chrono::seconds(60));
    // The first database request after the freeze must come back with a 503 page.
    const Reply first = get(needs_database);
    EXPECT_EQ(first.status, 503);
    EXPECT_NE(first.text.find("数据库暂时无法访问"), std::string::npos) << first.text;
    // These routes need no database and must still answer 200 while it is frozen.
    for (const std::string path : {"/", "/contact.html", "/Ver/Ver10.html"})
        EXPECT_EQ(get(path).status, 200) << path;
    // Right after, a database route is refused without another wait.
    const Reply again = get("/PriceHistory.aspx?i=1");
    EXPECT_EQ(again.status, 503);
    // The 503 carries a body, not an empty answer.
    EXPECT_FALSE(again.raw.empty());

    frozen.resume();
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Requests are polled for up to 60 seconds after resuming, until one answers 200.
    while (status != 200 && std::chrono::steady_clock::now() < deadline) {
        status = get(needs_database).status;
        if (status != 200)
            std::this_thread::yield();
    }
    EXPECT_EQ(status, 200) << "the service did not recover after the database came back";
}

// A feed file of this test's own: one TSV line per offer.
std::string write_feed(const QTemporaryDir& dir, const std::string& name, const std::vector<std::string>& lines)
{
    // The file lives inside dir, and QTemporaryDir removes its folder when destroyed. So dir must
    // outlive the import that reads the path.
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    // Binary mode keeps each "\n" as a single byte on every platform.
    std::ofstream out(path, std::ios::binary);
    // The header names the eight tab-separated columns that every line must supply in this order.
    out << "id\ttitle\tlink\tprice\tavailability\tbrand\tgtin\tmpn\n";
    for (const auto& line : lines)
        out << line << "\n";
    return path;
}

TEST_P(ServiceHttp, AFeedUpdatesPricesWithdrawsOffersAndKeepsFavourites)
{
    QTemporaryDir dir;
    const std::vector<std::string> first = {
        "s1\tFeedphone 甲 64GB\thttps://a.example/s1\t100.00 CNY\tin_stock\tAcme\t\tFP-64",
        "s2\tFeedphone 乙 128GB\thttps://a.example/s2\t200.00 CNY\tpreorder\tAcme\t\tFP-128",
        "s3\tFeedphone 丙 256GB\thttps://a.example/s3\t300.00 CNY\tbackorder\tAcme\t\tFP-256",
    };
    // The import runs with the site's options through command(), so it writes the store the server
    // reads.
    ASSERT_EQ(command({"import", "--merchant", "甲店", write_feed(dir, "a.tsv", first)}), 0);
    auto rows = search("word=Feedphone", 14);
    ASSERT_EQ(rows.size(), 3u);
    std::map<std::string, std::string> offer_number_of;
    for (const auto& row : rows)
        offer_number_of[row[2].substr(10, 3)] = row[0];
    // A feed price of "100.00 CNY" is shown as "100".
    EXPECT_EQ(rows[0][6], "100") << "cheapest first";
    EXPECT_EQ(rows[0][8], "甲店");
    EXPECT_TRUE(std::regex_match(rows[0][1], std::regex("[A-Za-z0-9]+"))) << rows[0][1];

    const std::string as_hana = "u=" + account() + "&p=pw";
    ASSERT_EQ(op_fav(as_hana + "&i=" + offer_number_of["甲"]), "RESULT=OK");
    ASSERT_EQ(op_fav(as_hana + "&i=" + offer_number_of["乙"]), "RESULT=OK");

    // The next feed: 甲 cheaper, 乙 unchanged, 丙 gone.
    clock_.advance_ms(3600 * 1000);
    ASSERT_EQ(command({"import", "--merchant", "甲店", write_feed(dir, "b.tsv", {
        "s1\tFeedphone 甲 64GB\thttps://a.example/s1\t90.00 CNY\tout_of_stock\tAcme\t\tFP-64",
        "s2\tFeedphone 乙 128GB\thttps://a.example/s2\t200.00 CNY\tpreorder\tAcme\t\tFP-128"})}), 0);
    rows = search("word=Feedphone", 14);
    // The offer missing from the second feed is withdrawn, so searches no longer find it.
    ASSERT_EQ(rows.size(), 2u) << "the withdrawn offer is found by no search";
    const auto cheaper = history("i=" + offer_number_of["甲"]);
    ASSERT_EQ(cheaper.size(), 2u);
    EXPECT_EQ(cheaper.back()[1], "90");
    EXPECT_EQ(cheaper.back()[0], local_time_text(clock_.now_s()));
    // Fifteen cells are read, and cell 14 carries the offer's availability from the feed.
    const auto dropped = favourites(as_hana + "&d=down", 15);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0][2], offer_number_of["甲"]);
    EXPECT_EQ(dropped[0][9], "90");
    EXPECT_EQ(dropped[0][14], "out_of_stock");
    const auto all = favourites(as_hana, 15);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1][14], "preorder");

    // Withdrawing two of the remaining two at once is refused; nothing changes.
    QTemporaryDir other;
    std::vector<std::string> args = {"import", "--merchant", "甲店",
                                     write_feed(other, "c.tsv", {"s9\tFeedphone 丁\thttps://a.example/s9\t1\tin_stock\t\t\t"})};
    for (const auto& option : site_->options())
        args.push_back(option);
    std::ostringstream out, err;
    // Exit code 3 marks the refused shrink, and stderr names the option that allows it. The search
    // count proves nothing was written.
    EXPECT_EQ(run_command_line(args, out, err, clock_), 3) << err.str();
    EXPECT_NE(err.str().find("--allow-shrink"), std::string::npos) << err.str();
    EXPECT_EQ(search("word=Feedphone", 14).size(), 2u);
    args.push_back("--allow-shrink");
    // The same args with --allow-shrink succeed. The one Feedphone left is the new offer from this
    // feed.
    ASSERT_EQ(run_command_line(args, out, err, clock_), 0) << err.str();
    EXPECT_EQ(search("word=Feedphone", 14).size(), 1u);
    // Favourites keep withdrawn offers at their last price, saying so.
    const auto kept = favourites(as_hana, 15);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0][9], "90");
    // A withdrawn offer's name cell carries a marker text, while price and availability keep their
    // last values.
    EXPECT_NE(kept[0][4].find("已下架"), std::string::npos) << kept[0][4];
    EXPECT_EQ(kept[0][14], "out_of_stock");
}

TEST_P(ServiceHttp, OffersOfOneProductAreComparedAcrossMerchants)
{
    QTemporaryDir dir;
    // Each merchant's import is a separate command. Offers are matched across merchants
    // afterwards.
    ASSERT_EQ(command({"import", "--merchant", "甲店", write_feed(dir, "a.tsv", {
        "a1\tZylophone Pro 2 银色\thttps://a.example/a1\t2999 CNY\tin_stock\tZylo\t4006381333931\t",
        "a2\tZylo cable\thttps://a.example/a2\t19 CNY\tin_stock\tZylo\t\tZC-1"})}), 0);
    // This GTIN is the other merchant's with a leading zero added, and the name differs. Both
    // still count as one product.
    ASSERT_EQ(command({"import", "--merchant", "乙店", write_feed(dir, "b.tsv", {
        "b1\t齐乐 Pro2 手机 银\thttps://b.example/b1\t2799 CNY\tpreorder\tZylo\t04006381333931\t",
        "b2\tUSB 数据线\thttps://b.example/b2\t25 CNY\tout_of_stock\tzylo\t\tzc-1"})}), 0);
    const Reply page = get("/list.aspx?k=" + q("Zylophone Pro 2"));
    ASSERT_EQ(page.status, 200);
    // The summary must report both offers and name the cheaper merchant with its price.
    EXPECT_NE(page.text.find("共 2 条报价"), std::string::npos) << page.text;
    EXPECT_NE(page.text.find("最低价 <SPAN class=\"price\">&yen;2799</SPAN>（乙店）"), std::string::npos) << page.text;
    const auto cheaper = page.text.find("齐乐 Pro2");
    const auto dearer = page.text.find("Zylophone Pro 2 银色");
    ASSERT_NE(cheaper, std::string::npos);
    ASSERT_NE(dearer, std::string::npos);
    EXPECT_LT(cheaper, dearer) << "cheapest first";
    EXPECT_NE(page.text.find("预售"), std::string::npos) << "availability";
    // Without GTINs, brand and MPN agreeing in any case make one product.
    const Reply cables = get("/list.aspx?k=" + q("Zylo cable"));
    EXPECT_NE(cables.text.find("共 2 条报价"), std::string::npos) << cables.text;
    // A search row of a product several merchants sell says how many, in the offer text
    // the client shows; a product one merchant sells says nothing.
    const auto offer_texts = [this](const std::string& word) {
        std::vector<std::string> texts;
        for (const auto& row : search("word=" + q(word), 14))
            texts.push_back(row[8] + ":" + row[10]);
        return texts;
    };
    using Texts = std::vector<std::string>;
    // Each text pairs the merchant (cell 8) with cell 10. Rows are cheapest first: 2799 from 乙店,
    // then 2999 from 甲店.
    EXPECT_EQ(offer_texts("Pro"), (Texts{"乙店:2家比价", "甲店:2家比价"}));
    // The cable offers have no GTIN; brand and MPN differ only in letter case.
    EXPECT_EQ(offer_texts("数据线"), (Texts{"乙店:2家比价"})) << "matched by brand and MPN";
    // These feed lines hold real tab characters. The first offer repeats the GTIN without the
    // leading zero, and the second has a GTIN of its own.
    ASSERT_EQ(command({"import", "--merchant", "丙店", write_feed(dir, "c.tsv", {
        "c1	Zylophone Pro 2	https://c.example/c1	2899 CNY	in_stock		4006381333931	",
        "c2	Zylophone Pro 3	https://c.example/c2	3899 CNY	in_stock		4006381333948	"})}), 0);
    // Sorted by price: 2799, 2899, 2999 for the shared product, then 3899 for the one sold by a
    // single merchant, which gets an empty text.
    EXPECT_EQ(offer_texts("Pro"), (Texts{"乙店:3家比价", "丙店:3家比价", "甲店:3家比价", "丙店:"}));
    // A withdrawn offer no longer counts its merchant.
    ASSERT_EQ(command({"import", "--merchant", "乙店", "--allow-shrink", write_feed(dir, "b2.tsv", {
        "b2	USB 数据线	https://b.example/b2	25 CNY	out_of_stock	zylo		zc-1"})}), 0);
    EXPECT_EQ(offer_texts("Pro"), (Texts{"丙店:2家比价", "甲店:2家比价", "丙店:"}));

    // The offer's link leads to the merchant's page.
    const auto offer = store_->offer_by_number(std::stoll(search("word=" + q("数据线"), 13).at(0)[0]));
    ASSERT_TRUE(offer);
    const Reply item = get("/item/" + offer->product_code + ".html");
    // An imported offer's item page answers 302.
    EXPECT_EQ(item.status, 302);
}

// Every test runs twice, once per store kind, and kind_param_name gives each run its suffix.
INSTANTIATE_TEST_SUITE_P(Stores, ServiceHttp, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         test::kind_param_name);

} // namespace
} // namespace hh::service
