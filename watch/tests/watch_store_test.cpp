// Target prices and the notice ledger in hhmd.dat, the reading of the price-drop page and
// the words of a notice.
#include "platform/page_text.h"
#include "store/database.h"
#include "store/favourites_table.h"
#include "store/notice_ledger_table.h"
#include "store/favourites_store.h"
#include "store/rows.h"
#include "store/target_price_table.h"
#include "testing/test_support.h"
#include "watch/drop_page.h"
#include "watch/notice_ledger.h"
#include "watch/price_notice.h"
#include "watch/target_prices.h"

#include <gtest/gtest.h>
#include <thread>

using namespace hh;
using hh::testing::TempWorkDir;

namespace {

// The key that the fixture and every per-thread connection open the file with, so that each
// connection reads the same database.
const QString kPassword = "tqzbmvej19871224";

// Prices are in fen, so drop("1", 12000, 10000) is a fall from ￥120.00 to ￥100.00; the product
// name is "商品" followed by the id, and the merchant is fixed.
FavouriteDrop drop(const QString& id, qint64 stored, qint64 current)
{
    return {id, QStringLiteral("商品") + id, QStringLiteral("京东商城"), stored, current};
}

// Flattens notices to "id@price" in their given order, so a comparison checks both which notices
// came back and in what order; favourite 1 at 10000 fen reads "1@10000".
QStringList ids_of(const QVector<PriceNotice>& notices)
{
    QStringList out;
    for (const auto& n : notices)
        out << n.favourite_id + QLatin1Char('@') + QString::number(n.price_fen);
    return out;
}

// Any row from sqlite_master with that name and type 'table' means the table exists.
bool has_table(Database& db, QLatin1String name)
{
    return !select_rows(db, "select 1 from sqlite_master where type = 'table' and name = ?", {QString(name)}).isEmpty();
}

// Each test gets its own temporary folder, a new database file and one open connection to it.
class WatchStore : public ::testing::Test {
protected:
    TempWorkDir dir;
    QString path = dir.make_db();
    std::unique_ptr<Database> db = Database::open(path, kPassword);

    // The old connection is dropped before the new one opens, so what follows sees only what the
    // file holds, as a later run would.
    void reopen()
    {
        db.reset();
        db = Database::open(path, kPassword);
    }
};

TEST_F(WatchStore, TargetPricesAreSetReplacedClearedAndKeptAcrossRuns)
{
    TargetPrices targets(*db);
    // An id with no target reads as nullopt, not as 0.
    EXPECT_EQ(targets.get("7"), std::nullopt);
    targets.set("7", 19950);
    targets.set("8", 100);
    targets.set("7", 18800);   // a second target replaces the first
    EXPECT_EQ(targets.get("7"), 18800);
    // After the reopen the targets can only have come from the file, not from the TargetPrices
    // object.
    reopen();
    TargetPrices again(*db);
    EXPECT_EQ(again.all(), (QHash<QString, qint64>{{"7", 18800}, {"8", 100}}));
    again.clear("7");
    // Clearing an id that has no target is not an error.
    again.clear("unknown");
    EXPECT_EQ(again.get("7"), std::nullopt);
    EXPECT_EQ(again.get("8"), 100);
    // A zero target and an empty id are both refused, and the size check below shows that neither
    // left a row behind.
    EXPECT_THROW(again.set("9", 0), StoreError);
    EXPECT_THROW(again.set("", 100), StoreError);
    EXPECT_EQ(again.all().size(), 1);
}

TEST_F(WatchStore, AnOlderFileWithoutTheNewTablesOpensAsBeforeAndGetsThemOnFirstUse)
{
    // Dropping both tables makes the file look like one written before target prices and the
    // ledger existed.
    db->exec(QStringLiteral("drop table %1").arg(target_price_table::name));
    db->exec(QStringLiteral("drop table %1").arg(notice_ledger_table::name));
    // The favourite row is there to show that creating the new tables later leaves favourites
    // untouched.
    db->exec(QStringLiteral("insert into scnr (%1, %2) values ('5', 'kept')")
                 .arg(favourites_table::favourite_id, favourites_table::product_name));
    reopen();
    // Opening the file alone does not create the missing tables; constructing TargetPrices and
    // NoticeLedger does.
    EXPECT_FALSE(has_table(*db, target_price_table::name));
    ASSERT_EQ(FavouritesStore(*db).rows().size(), 1);

    TargetPrices targets(*db);
    NoticeLedger ledger(*db);
    EXPECT_TRUE(has_table(*db, target_price_table::name));
    EXPECT_TRUE(has_table(*db, notice_ledger_table::name));
    targets.set("5", 900);
    EXPECT_EQ(targets.get("5"), 900);
    const QVector<FavouriteRow> kept = FavouritesStore(*db).rows();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].product_name, "kept");
}

TEST_F(WatchStore, ADropIsNotifiedOnceAcrossRunsAndALaterLowerPriceAgain)
{
    // Both drops are new, so both come back, in the order they were passed.
    EXPECT_EQ(ids_of(claim_notices(*db, {drop("1", 12000, 10000), drop("2", 5000, 4500)})),
              (QStringList{"1@10000", "2@4500"}));
    // Favourite 1 at the same price is already in the ledger, so nothing is claimed.
    EXPECT_TRUE(claim_notices(*db, {drop("1", 12000, 10000)}).isEmpty());
    reopen();   // the next run, by the client or the watcher
    EXPECT_TRUE(claim_notices(*db, {drop("1", 12000, 10000), drop("2", 5000, 4500)}).isEmpty());
    // 9000 is lower than the 10000 already notified, so favourite 1 is claimed again, while
    // favourite 2 at an unchanged 4500 stays silent.
    EXPECT_EQ(ids_of(claim_notices(*db, {drop("1", 12000, 9000), drop("2", 5000, 4500)})), QStringList{"1@9000"});
    reopen();
    EXPECT_TRUE(claim_notices(*db, {drop("1", 12000, 9000)}).isEmpty());
    // The same favourite twice on one page is still one notice.
    EXPECT_EQ(ids_of(claim_notices(*db, {drop("3", 100, 50), drop("3", 100, 50)})), QStringList{"3@50"});
}

TEST_F(WatchStore, TheLedgerKeepsWhenANoticeWentOutAsAnInstant)
{
    // Either side of the autumn change in New York, where 01:50 comes twice: as instants
    // the two notices still read in the order they were sent, whatever the zone.
    FixedClock clock(1793512200000);   // 2026-11-01T05:50:00Z, 01:50 EDT
    // The sent time comes from the clock that is passed in, so a FixedClock makes the stored value
    // known.
    claim_notices(*db, {drop("1", 12000, 10000)}, clock);
    clock.set_ms(1793513400000);       // 2026-11-01T06:10:00Z, 01:10 EST
    claim_notices(*db, {drop("1", 12000, 9000)}, clock);
    // Sorting the text column gives send order only because the times are stored as UTC instants;
    // the local readings, 01:50 and then 01:10, would sort the wrong way round.
    const auto rows = select_rows(*db, QStringLiteral("select %1 from %2 order by %1")
                                           .arg(notice_ledger_table::sent_time, notice_ledger_table::name),
                                  {});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0].toString(), "2026-11-01T05:50:00Z");
    EXPECT_EQ(rows[1][0].toString(), "2026-11-01T06:10:00Z");
}

TEST_F(WatchStore, ANoticeTheDesktopDidNotShowIsTriedAgain)
{
    // Claims keep their input order, so first[0] is the notice for favourite 1.
    const QVector<PriceNotice> first = claim_notices(*db, {drop("1", 12000, 10000), drop("2", 800, 700)});
    // Releasing takes the notice out of the ledger, so the same drop is claimed again, while
    // favourite 2 is still held and stays silent.
    release_notices(*db, {first[0]});
    EXPECT_EQ(ids_of(claim_notices(*db, {drop("1", 12000, 10000), drop("2", 800, 700)})), QStringList{"1@10000"});
}

TEST_F(WatchStore, TwoProgramsCheckingAtOnceNotifyEachDropOnce)
{
    // Two connections on the file, as the client and the watcher hold them, each claiming
    // the same drops from its own thread.
    QVector<FavouriteDrop> drops;
    // Each current price, 9000 - i, is distinct, so every "id@price" string is unique.
    for (int i = 0; i < 60; ++i)
        drops << drop(QString::number(i), 10000, 9000 - i);
    // Each thread writes only its own slot, so these arrays need no lock.
    QStringList claimed[2];
    // An exception escaping a std::thread function would call std::terminate, so each thread
    // catches its own and the main thread rethrows it after both joins.
    std::exception_ptr failure[2];
    auto run = [&](int k) {
        try {
            // Each thread opens its own connection, as two separate programs would.
            auto own = Database::open(path, kPassword);
            // The three rounds over batches of seven interleave between the threads, and the later
            // rounds must claim nothing new.
            for (int round = 0; round < 3; ++round)
                for (int from = 0; from < drops.size(); from += 7)
                    claimed[k] += ids_of(claim_notices(*own, drops.mid(from, 7)));
        } catch (...) {
            failure[k] = std::current_exception();
        }
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    for (const auto& f : failure)
        if (f)
            std::rethrow_exception(f);
    // Sixty entries, still sixty after removing duplicates, means each drop was claimed exactly
    // once and by only one thread.
    QStringList all = claimed[0] + claimed[1];
    EXPECT_EQ(all.size(), drops.size());
    all.removeDuplicates();
    EXPECT_EQ(all.size(), drops.size());
}

// One row of the notice-text table: prices in fen, an optional target, and the expected body as
// UTF-8.
struct NoticeCase {
    const char* name;
    qint64 stored, current;
    std::optional<qint64> target;
    bool urgent;
    const char* body;
};

class NoticeText : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(NoticeText, NamesPricesAndChangeInTheGridsStyleAndIsUrgentAtOrBelowTheTarget)
{
    const NoticeCase& c = GetParam();
    // make_notice builds the text from the drop and the target alone, with no database involved.
    const PriceNotice n = make_notice({"42", "iPod nano 16G", "京东商城", c.stored, c.current}, c.target);
    EXPECT_EQ(n.favourite_id, "42");
    EXPECT_EQ(n.price_fen, c.current);
    EXPECT_EQ(n.urgent, c.urgent);
    // The summary is the product name followed by the merchant in full-width parentheses.
    EXPECT_EQ(n.summary, QStringLiteral("iPod nano 16G（京东商城）"));
    EXPECT_EQ(n.body, QString::fromUtf8(c.body));
}

// A notice is urgent when the current price is at or below the target: 10000 against 10000 is
// urgent, while 10000 against 9999 is not and shows "目标价" without "已达到". Whole yuan show two
// decimals, other amounts drop trailing zeros, so 12050 reads ￥120.5 and 7995 reads ￥79.95.
INSTANTIATE_TEST_SUITE_P(
    Table, NoticeText,
    ::testing::Values(
        NoticeCase{"NoTarget", 12000, 10000, std::nullopt, false, "收藏价格￥120.00，更新价格￥100.00，降价￥20.00"},
        NoticeCase{"BelowTarget", 12000, 10000, 10500, true,
                   "收藏价格￥120.00，更新价格￥100.00，降价￥20.00\n已达到目标价￥105.00"},
        NoticeCase{"AtTarget", 12000, 10000, 10000, true,
                   "收藏价格￥120.00，更新价格￥100.00，降价￥20.00\n已达到目标价￥100.00"},
        NoticeCase{"AFenAboveTarget", 12000, 10000, 9999, false,
                   "收藏价格￥120.00，更新价格￥100.00，降价￥20.00\n目标价￥99.99"},
        NoticeCase{"StoredWithDecimals", 12050, 10000, std::nullopt, false,
                   "收藏价格￥120.5，更新价格￥100.00，降价￥20.5"},
        NoticeCase{"CurrentWithDecimals", 8990, 7995, std::nullopt, false,
                   "收藏价格￥89.9，更新价格￥79.95，降价￥9.95"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(WatchStore, ClaimedNoticesCarryTheFavouritesTarget)
{
    // The targets are written through temporaries, so claim_notices must read them from the
    // database.
    TargetPrices(*db).set("1", 10000);
    TargetPrices(*db).set("2", 3000);
    // Favourite 1 at 10000 meets its 10000 target and is urgent; favourite 2 at 4500 is above its
    // 3000 target, so it is not urgent but its body still names the target; favourite 3 has no
    // target.
    const QVector<PriceNotice> n = claim_notices(*db, {drop("1", 12000, 10000), drop("2", 5000, 4500), drop("3", 9, 8)});
    ASSERT_EQ(n.size(), 3);
    EXPECT_TRUE(n[0].urgent);
    EXPECT_FALSE(n[1].urgent);
    EXPECT_FALSE(n[2].urgent);
    EXPECT_TRUE(n[1].body.endsWith(QStringLiteral("\n目标价￥30.00")));
}

// A serialized price-drop page: a header row, then one row per favourite.
QString page(const QList<QStringList>& rows, bool header = true)
{
    // The heading contains "u1", the default user that read() looks for, which is what recognises
    // a page that has no header row.
    QStringList lines{"<HTML><BODY>", "<H3>商品降价通知：u1，共 3 条</H3><TABLE>"};
    // Rows have no closing </TR>, and each cell goes on its own line.
    auto add_row = [&](const QStringList& cells) {
        lines << "<TR>";
        for (const QString& c : cells)
            lines << "<TD>" + c + "</TD>";
    };
    if (header)
        add_row({"序列", "用户", "商品", "商品编号", "商品名称", "小图", "大图", "收藏时间", "收藏价格", "当前价格",
                 "商品链接", "商家"});
    for (const QStringList& r : rows)
        add_row(r);
    lines << "</TABLE></BODY></HTML>";
    // Lines are joined with CRLF, and a final CRLF follows the last one.
    return lines.join("\r\n") + "\r\n";
}

// There are twelve cells in the header's order, with the stored price, the current price and the
// merchant in the ninth, tenth and twelfth places.
QStringList row(const QString& ufid, const QString& name, const QString& stored, const QString& current)
{
    return {ufid, "u1", "9", "TB1", name, "x.jpg", "y.jpg", "2013-01-01", stored, current, "http://l", "淘宝网"};
}

DropPage read(const QString& text, const QString& user = "u1")
{
    PageText t;
    t.set_text(text);
    return read_drop_page(t, user);
}

TEST(DropPageReading, KeepsOnlyTheDropsAndCountsWhatItCannotRead)
{
    // Row 1 falls from 120 to 99.5; row 2 rises and row 3 stays equal, so both are read but are
    // not drops; the price "abc", the empty id and the three decimals of "8.123" make up the three
    // unreadable rows.
    const DropPage p = read(page({row("1", "A &amp; B", "120", "99.5"), row("2", "up", "80", "100"),
                                  row("3", "same", "50", "50.00"), row("4", "odd", "abc", "1"),
                                  row("", "no id", "9", "8"), row("6", "three decimals", "9", "8.123")}));
    EXPECT_TRUE(p.recognised);
    EXPECT_EQ(p.rows, 6);
    EXPECT_EQ(p.unreadable, 3);
    ASSERT_EQ(p.drops.size(), 1);
    EXPECT_EQ(p.drops[0].favourite_id, "1");
    // The &amp; entity is decoded in the name.
    EXPECT_EQ(p.drops[0].product_name, "A & B");
    EXPECT_EQ(p.drops[0].merchant, QStringLiteral("淘宝网"));
    EXPECT_EQ(p.drops[0].stored_fen, 12000);
    // A price of "99.5" yuan becomes 9950 fen.
    EXPECT_EQ(p.drops[0].current_fen, 9950);
}

TEST(DropPageReading, FollowsTheListingsRecognitionRules)
{
    const struct {
        const char* name;
        QString text;
        QString user;
        bool recognised;
        int drops;
    } cases[] = {
        {"header only", page({}), "u1", true, 0},
        {"one row, no header: a single row start reads nothing", page({row("1", "a", "2", "1")}, false), "u1", true, 0},
        {"refused account", "<HTML><BODY>\r\n<P>账户验证失败</P>\r\n</BODY></HTML>\r\n", "u1", false, 0},
        {"empty user matches nothing", "<TR>\r\n<TD>1</TD>\r\n<TR>\r\n<TD>2</TD>\r\n", "", false, 0},
        {"user name alone recognises", page({row("1", "a", "2", "1"), row("2", "b", "3", "1")}, false), "u1", true, 2},
    };
    // Each case streams its name into the failure message, so a failing row identifies itself.
    for (const auto& c : cases) {
        const DropPage p = read(c.text, c.user);
        EXPECT_EQ(p.recognised, c.recognised) << c.name;
        EXPECT_EQ(p.drops.size(), c.drops) << c.name;
    }
}

} // namespace
