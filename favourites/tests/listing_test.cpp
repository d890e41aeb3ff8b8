#include "favourites/listing.h"

#include "platform/cell_text.h"
#include "platform/page_text.h"
#include "store/favourites_table.h"
#include "store/rows.h"
#include "store/settings_table.h"
#include "testing/case_name.h"
#include "testing/client_rig.h"
#include "testing/service_pages.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace hh;
using namespace hh::testing;

namespace {

namespace field = favourites_table;

const QString kNetworkMessage = QStringLiteral("可能当前网络没有连接，请检查连通后再次搜索。");
const QString kRefusedMessage = QStringLiteral("服务拒绝了本机的账户（用户名或密码不正确），无法获取收藏。");

// n favourites F1..Fn whose thumbnails the server has.
QVector<FavouriteCells> favourites(const PictureServer& server, int n)
{
    QVector<FavouriteCells> rows;
    for (int i = 1; i <= n; ++i) {
        FavouriteCells f;
        f.favourite_id = QString::number(i);
        f.product_code = QStringLiteral("F%1").arg(i);
        f.product_name = QStringLiteral("收藏品%1").arg(i);
        f.thumbnail_url = server.url(QStringLiteral("/pic/F%1.jpg").arg(i));
        rows << f;
    }
    return rows;
}

class ListingTest : public ::testing::Test {
protected:
    ListingTest()
        : listing(rig.session, rig.ui, *rig.favourites, *rig.settings_row, clock)
    {
        rig.session.acct_user = "hh1";
    }

    ListingResult run(const QString& page, bool from_server = true, bool price_drops = false)
    {
        listing.begin(price_drops);
        PageText text;
        text.set_text(page);
        return listing.read(text, from_server, price_drops);
    }

    // A field of a stored favourite, as the table holds it, in the order the grid shows them.
    QVariant stored(int row, QLatin1String field)
    {
        const auto rows = select_rows(*rig.db, QStringLiteral("select \"%1\" from %2 order by %3, rowid")
                                                   .arg(field, field::name, field::stored_time));
        return row < rows.size() ? rows[row][0] : QVariant(QStringLiteral("<none>"));
    }
    QString scnr(int row, QLatin1String field) { return value_text(stored(row, field)); }

    // Declared first so it ends last: its clients close their connections before it stops.
    PictureServer server;
    ClientRig rig;
    // The fetch day must come from this moment, not from the wall clock.
    FixedClock clock{1793488800000};   // 2026-10-31T23:20:00Z
    Listing listing;
};

struct ListingCase {
    const char* name;
    std::function<QString(const PictureServer&)> page;
    const char* acct_user;
    bool from_server;
    bool recognised;
    int rows;
    QVector<int> positions;
    QString notice;   // empty: none, and the count is shown
};

class ListingCases : public ListingTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(ListingCases, StoresCountsAndReports)
{
    const ListingCase& c = GetParam();
    rig.session.acct_user = QString::fromUtf8(c.acct_user);
    const ListingResult result = run(c.page(server), c.from_server);
    EXPECT_EQ(result.recognised, c.recognised);
    EXPECT_EQ(rig.count(favourites_table::name), c.rows);
    EXPECT_EQ(listing.rows().size(), c.rows);
    EXPECT_EQ(rig.ui.update_positions(), c.positions);
    EXPECT_EQ(rig.ui.update_texts().back(), QStringLiteral("获取商品收藏夹数据结束 "));
    EXPECT_FALSE(rig.ui.panel_visible());
    if (!c.notice.isEmpty()) {
        EXPECT_EQ(rig.ui.notices(), QStringList{c.notice});
        EXPECT_TRUE(rig.ui.status().isEmpty());
        EXPECT_FALSE(result.colour_columns);
    } else {
        EXPECT_TRUE(rig.ui.notices().isEmpty());
        EXPECT_EQ(rig.ui.status(), QStringLiteral("您收藏的商品共有: %1 条记录").arg(c.rows));
        EXPECT_TRUE(result.colour_columns);
    }
}

QVector<int> twenty_positions()
{
    QVector<int> p;
    for (int n = 1; n <= 20; ++n)
        p << (n * 100) / 21 + 10;
    return p << 100;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListingCases,
    ::testing::Values(
        ListingCase{"HeaderAndThree",
                    [](const PictureServer& pictures) { return favourites_page(favourites(pictures, 3)); },
                    "hh1", true, true, 3, {35, 60, 85, 100}, {}},
        ListingCase{"HeaderOnly", [](const PictureServer&) { return favourites_page({}); }, "hh1", true, true, 0, {100},
                    {}},
        // recognised by the user name, but with one row start only
        ListingCase{"OneRowWithoutHeader",
                    [](const PictureServer& pictures) { return favourites_page(favourites(pictures, 1), false); },
                    "hh1", true, true, 0, {100}, {}},
        ListingCase{"HeaderInAFirstCell",
                    [](const PictureServer& pictures) {
                        auto rows = favourites(pictures, 2);
                        rows[1].favourite_id = "序列2";
                        return favourites_page(rows);
                    },
                    "hh1", true, true, 1, {43, 100}, {}},
        ListingCase{"Twenty", [](const PictureServer& pictures) { return favourites_page(favourites(pictures, 20)); },
                    "hh1", true, true, 20, twenty_positions(), {}},
        // an empty user name matches nothing: without "序列" the page is not recognised
        ListingCase{"EmptyUserName",
                    [](const PictureServer& pictures) {
                        auto rows = favourites(pictures, 3);
                        for (auto& r : rows)
                            r.user.clear();
                        return favourites_page(rows, false);
                    },
                    "", true, false, 0, {100}, kNetworkMessage},
        ListingCase{"RefusedAccount",
                    [](const PictureServer&) { return page_of({"<P>账户验证失败：用户名或密码不正确，无法列出收藏。</P>"}); },
                    "hh1", true, false, 0, {100}, kRefusedMessage},
        ListingCase{"OwnErrorPage", [](const PictureServer&) { return page_of({"<H1>无法访问此页</H1>"}); }, "hh1", false,
                    false, 0, {100}, kNetworkMessage}),
    CaseName());

TEST_F(ListingTest, BeginKeepsTheLastListAndShowsTheWaitingText)
{
    rig.db->exec("insert into scnr (ufid, scsj) values ('9', '2013')");
    listing.begin(true);
    EXPECT_EQ(rig.count(favourites_table::name), 1);
    EXPECT_EQ(rig.favourites->rows().size(), 1);
    ASSERT_EQ(rig.ui.events().size(), 1u);
    EXPECT_EQ(rig.ui.events()[0].text, QStringLiteral("正在获取商品降价通知，请稍后...... "));
    EXPECT_EQ(rig.ui.events()[0].position, 0);
    rig.ui.clear();
    listing.begin(false);
    EXPECT_EQ(rig.ui.events()[0].text, QStringLiteral("正在获取商品收藏夹数据，请稍后...... "));
}

struct KeepCase {
    const char* name;
    QString page;
    bool from_server;
    QString notice;
};

class LastListKept : public ListingTest, public ::testing::WithParamInterface<KeepCase> {};

// A page that is not a favourites page leaves the last list, in the table and in the
// rows the grid is handed, with the message.
TEST_P(LastListKept, UntilANewListIsRead)
{
    const KeepCase& c = GetParam();
    QVector<FavouriteCells> first = favourites(server, 2);
    first[0].lowest_since_stored = "80";
    first[0].highest_since_stored = "99.5";
    run(favourites_page(first));
    ASSERT_EQ(rig.count(favourites_table::name), 2);
    const QHash<QString, PriceRange> ranges{{"1", PriceRange{"80", "99.5"}}};
    ASSERT_EQ(listing.price_ranges(), ranges);
    rig.ui.clear();
    const ListingResult result = run(c.page, c.from_server);
    EXPECT_FALSE(result.recognised);
    EXPECT_EQ(rig.ui.notices(), QStringList{c.notice});
    EXPECT_EQ(rig.column(favourites_table::name, field::product_code), (QStringList{"F1", "F2"}));
    ASSERT_EQ(listing.rows().size(), 2);
    EXPECT_EQ(listing.rows()[1].product_code, "F2");
    EXPECT_EQ(listing.price_ranges(), ranges);
    // The next page read in full replaces it.
    run(favourites_page(favourites(server, 3)).replace("F2", "G2"));
    EXPECT_EQ(rig.column(favourites_table::name, field::product_code), (QStringList{"F1", "G2", "F3"}));
    EXPECT_EQ(listing.rows().size(), 3);
    EXPECT_TRUE(listing.price_ranges().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LastListKept,
    ::testing::Values(KeepCase{"ServiceDown", page_of({"<H1>无法访问此页</H1>"}), false, kNetworkMessage},
                      KeepCase{"Refused", page_of({"<P>账户验证失败：用户名或密码不正确，无法列出收藏。</P>"}), true,
                               kRefusedMessage},
                      KeepCase{"NotAFavouritesPage", page_of({"<P>维护中</P>"}), true, kNetworkMessage}),
    CaseName());

struct RangeCase {
    const char* name;
    // Per favourite 1, 2, …: its 13th and 14th cells; nullptr for both: a row without them.
    QVector<std::pair<const char*, const char*>> cells;
    QHash<QString, PriceRange> ranges;
};

class PriceRangesRead : public ListingTest, public ::testing::WithParamInterface<RangeCase> {};

// The lowest and highest since a favourite was stored come only from its own row's 13th
// and 14th cells; a row of an older page never borrows the next row's cells.
TEST_P(PriceRangesRead, ByFavouriteId)
{
    const RangeCase& c = GetParam();
    QVector<FavouriteCells> rows = favourites(server, int(c.cells.size()));
    for (int i = 0; i < rows.size(); ++i) {
        if (c.cells[i].first)
            rows[i].lowest_since_stored = QString::fromUtf8(c.cells[i].first);
        if (c.cells[i].second)
            rows[i].highest_since_stored = QString::fromUtf8(c.cells[i].second);
    }
    const ListingResult result = run(favourites_page(rows));
    ASSERT_TRUE(result.recognised);
    // The twelve cells read the same with or without the two after them.
    EXPECT_EQ(rig.column(favourites_table::name, field::product_code).size(), rows.size());
    EXPECT_EQ(rig.column(favourites_table::name, field::merchant), QStringList(rows.size(), "淘宝网"));
    EXPECT_EQ(listing.price_ranges(), c.ranges);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PriceRangesRead,
    ::testing::Values(
        RangeCase{"NewerPage", {{"89.5", "99.5"}, {"120", "150.00"}},
                  {{"1", PriceRange{"89.5", "99.5"}}, {"2", PriceRange{"120", "150.00"}}}},
        RangeCase{"OlderPage", {{nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}}, {}},
        RangeCase{"OlderRowBeforeANewerOne", {{nullptr, nullptr}, {"5", "6"}}, {{"2", PriceRange{"5", "6"}}}},
        RangeCase{"NewerRowBeforeAnOlderOne", {{"5", "6"}, {nullptr, nullptr}}, {{"1", PriceRange{"5", "6"}}}},
        RangeCase{"BlankCells", {{"", ""}, {"", "7"}}, {{"2", PriceRange{"", "7"}}}},
        RangeCase{"CellsAsWritten", {{" 8.5 ", "9&amp;"}}, {{"1", PriceRange{"8.5", "9&"}}}}),
    CaseName());

// The availability comes from a row's own 15th cell; rows without it (older pages, or a
// row of 14 cells) are taken as not out of stock, and the twelve cells read the same.
TEST_F(ListingTest, OutOfStockFavouritesFromTheCellAfterThe14th)
{
    QVector<FavouriteCells> rows = favourites(server, 6);
    const char* cells[] = {"out_of_stock", nullptr, "in_stock", " OUT_OF_STOCK ", "", "preorder"};
    for (int i = 0; i < rows.size(); ++i)
        if (cells[i])
            rows[i].availability = QString::fromUtf8(cells[i]);
    rows[1].lowest_since_stored = "80";   // 14 cells, then the next row
    ASSERT_TRUE(run(favourites_page(rows)).recognised);
    EXPECT_EQ(rig.column(favourites_table::name, field::merchant), QStringList(rows.size(), "淘宝网"));
    EXPECT_EQ(listing.out_of_stock(), (QSet<QString>{"1", "4"}));
    // An older page lists none.
    rows = favourites(server, 2);
    ASSERT_TRUE(run(favourites_page(rows)).recognised);
    EXPECT_TRUE(listing.out_of_stock().isEmpty());
}

TEST_F(ListingTest, FieldsOfAStoredFavourite)
{
    rig.session.aff_pid = "mm_1_2_3";
    rig.session.aff_union = "777";
    FavouriteCells f;
    f.favourite_id = "42";
    f.user = "hh1";
    f.offer_id = "857";
    f.product_code = "F42";
    f.product_name = "A &amp; B";
    f.thumbnail_url = server.url("/pic/F42.jpg") + "?x=1&amp;y=2";
    f.large_picture_url = "http://pic/F42_big.jpg";
    f.stored_time = "2013-01-01 10:00:00";
    f.stored_price = "";
    f.current_price = "89.50";
    f.link = "http://shop/item?pid=mm_9_9_9&amp;unionId=1&amp;src=a";
    f.merchant = "天猫商城";
    const ListingResult result = run(favourites_page({f}), true, true);
    EXPECT_TRUE(result.recognised);
    ASSERT_EQ(rig.count(favourites_table::name), 1);
    ASSERT_EQ(listing.rows().size(), 1);
    EXPECT_EQ(listing.rows()[0].product_link, "http://shop/item?pid=mm_1_2_3&unionId=777&src=a");
    EXPECT_EQ(scnr(0, field::favourite_id), "42");
    EXPECT_EQ(scnr(0, field::user), "hh1");
    EXPECT_EQ(scnr(0, field::offer_id), "857");
    EXPECT_EQ(scnr(0, field::product_code), "F42");
    EXPECT_EQ(scnr(0, field::product_name), "A & B");
    EXPECT_EQ(scnr(0, field::thumbnail_url), server.url("/pic/F42.jpg") + "?x=1&y=2");
    EXPECT_EQ(scnr(0, field::large_picture_url), "http://pic/F42_big.jpg");
    EXPECT_EQ(scnr(0, field::stored_time), "2013-01-01 10:00:00");
    EXPECT_TRUE(stored(0, field::stored_price).isNull());
    EXPECT_EQ(scnr(0, field::current_price), "89.5");
    EXPECT_EQ(scnr(0, field::product_link), "http://shop/item?pid=mm_1_2_3&unionId=777&src=a");
    EXPECT_EQ(scnr(0, field::merchant), "天猫商城");
    EXPECT_EQ(stored(0, field::fetch_day).toLongLong(), today_number(clock));
    EXPECT_EQ(scnr(0, field::delete_text), "删除收藏");
    EXPECT_EQ(scnr(0, field::comparison_text), "精准比价");
    EXPECT_TRUE(stored(0, field::picture_text).isNull());
    ASSERT_EQ(listing.thumbnails().size(), 1);
    EXPECT_EQ(listing.thumbnails()[0].product_code, "F42");
    EXPECT_EQ(listing.thumbnails()[0].thumbnail_url, server.url("/pic/F42.jpg") + "?x=1&y=2");
    // One data row and the header: 1 * 100 / 2 + 10.
    EXPECT_EQ(rig.ui.update_positions(), (QVector<int>{60, 100}));
    EXPECT_EQ(rig.ui.update_texts(),
              (QStringList{QStringLiteral("正在获取商品降价通知： （天猫商城） A & B"), QStringLiteral("获取商品降价通知结束 ")}));
    EXPECT_EQ(rig.ui.status(), QStringLiteral("您收藏的商品共有降价通知: 1 条记录"));
}

TEST_F(ListingTest, PricesThatCannotBeReadAreStoredAsNoneAndCounted)
{
    const struct {
        const char* stored;
        const char* current;
        const char* stored_kept;   // as the table gives it back
        const char* current_kept;
    } cases[] = {
        {"99", "89.5", "99", "89.5"}, {"NaN", "89", "", "89"}, {"99", "inf", "99", ""}, {"-5", "1e308", "", ""},
        {"1\xEF\xBF\xBD" "2", "7", "", "7"}, {"", "7", "", "7"},
    };
    QVector<FavouriteCells> rows;
    for (const auto& c : cases) {
        FavouriteCells f;
        f.favourite_id = QString::number(rows.size() + 1);
        f.product_code = "F" + f.favourite_id;
        f.stored_price = QString::fromUtf8(c.stored);
        f.current_price = QString::fromUtf8(c.current);
        rows << f;
    }
    run(favourites_page(rows));
    ASSERT_EQ(rig.count(favourites_table::name), int(std::size(cases)));
    ASSERT_EQ(listing.rows().size(), int(std::size(cases)));
    for (int r = 0; r < int(std::size(cases)); ++r) {
        EXPECT_EQ(scnr(r, field::stored_price), QString::fromUtf8(cases[r].stored_kept)) << r;
        EXPECT_EQ(scnr(r, field::current_price), QString::fromUtf8(cases[r].current_kept)) << r;
    }
    EXPECT_EQ(rig.ui.status(), QStringLiteral("您收藏的商品共有: 6 条记录，其中 4 条的价格无法读取，未显示价格"));
}

// The listing runs on the window's thread, so it downloads nothing: a picture host that
// never answers cannot hold the window. The rows' thumbnails are listed, in page order,
// for the background fetcher, which skips those already cached.
TEST_F(ListingTest, ThumbnailsAreListedForTheFetcherAndNoneIsFetchedHere)
{
    auto rows = favourites(server, 5);
    rows[1].product_code = rows[0].product_code;   // the same product twice
    rows[1].thumbnail_url = rows[0].thumbnail_url;
    rows[2].thumbnail_url = server.url("/missing.jpg");
    rows[3].thumbnail_url = "";
    rows[4].product_code = "";
    QFile cached(*rig.cache.thumb_path("F1"));
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.write(picture_bytes("cached"));
    cached.close();
    run(favourites_page(rows));
    EXPECT_EQ(server.total_hits(), 0);
    EXPECT_EQ(rig.count(favourites_table::name), 5);
    EXPECT_EQ(rig.ui.status(), QStringLiteral("您收藏的商品共有: 5 条记录"));
    QStringList listed;
    for (const ThumbJob& job : listing.thumbnails())
        listed << job.product_code + " " + job.thumbnail_url;
    EXPECT_EQ(listed, (QStringList{"F1 " + server.url("/pic/F1.jpg"), "F1 " + server.url("/pic/F1.jpg"),
                                   "F3 " + server.url("/missing.jpg"), "F4 "}));
}

// A page that keeps the last list lists no thumbnails: they belong to the list shown.
TEST_F(ListingTest, NoThumbnailsWhenTheLastListIsKept)
{
    run(favourites_page(favourites(server, 2)));
    ASSERT_EQ(listing.thumbnails().size(), 2);
    run(QStringLiteral("<HTML><BODY>无法显示此网页</BODY></HTML>"), false);
    EXPECT_EQ(rig.count(favourites_table::name), 2);
    EXPECT_TRUE(listing.thumbnails().isEmpty());
    EXPECT_EQ(server.total_hits(), 0);
}

// Opening the favourites before the account page has come: whatever follows the body
// tag of the listing page is no account name, and nothing is stored.
TEST_F(ListingTest, AListingPageNeverGivesTheAccount)
{
    rig.session.acct_user.clear();
    for (const char* body : {"<BODY><TABLE><TBODY>", "<BODY><DIV id=\"top\">禾禾比价</DIV>", "<BODY>hh777"}) {
        run(QStringLiteral("<HTML><HEAD></HEAD>\r\n%1\r\n</BODY></HTML>\r\n").arg(QString::fromUtf8(body)));
        EXPECT_TRUE(rig.session.acct_user.isEmpty()) << body;
        EXPECT_TRUE(rig.column(settings_table::name, settings_table::account_user).join("").isEmpty()) << body;
    }
}

} // namespace
