// A check's notices under the favourites' rules, against a real hhmd.dat on a pinned clock
// and zone: held back in the quiet hours and sent after them once, a return to stock, the
// day's cap, new lows, and the availability cell of the favourites page.
#include "platform/clock.h"
#include "platform/page_text.h"
#include "store/alert_rule_table.h"
#include "store/channel_ledger_table.h"
#include "store/database.h"
#include "store/rows.h"
#include "store/stock_state_table.h"
#include "testing/test_support.h"
#include "watch/alert_claim.h"
#include "watch/alert_rules.h"
#include "watch/drop_page.h"
#include "watch/notice_ledger.h"
#include "watch/price_notice.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace hh;
using hh::testing::TempWorkDir;

namespace {

// Every database in this suite is created and reopened with this one key; the reopening tests
// depend on it staying the same.
const QString kPassword = "tqzbmvej19871224";
const QTimeZone kZone("Asia/Shanghai");

// Parses "yyyy-MM-dd HH:mm" as wall-clock time in kZone, so the quiet hours and day boundaries
// below do not depend on the machine's own zone.
qint64 local_ms(const QString& text)
{
    const QDateTime local = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    return QDateTime(local.date(), local.time(), kZone).toMSecsSinceEpoch();
}

// Prices are in fen: a drop when current is below stored. The offer number and link are derived
// from the id, so "1" gets offer number "101".
FavouriteDrop fav(const QString& id, qint64 stored, qint64 current, Availability availability = Availability::Unknown)
{
    FavouriteDrop f{id, QStringLiteral("商品") + id, QStringLiteral("京东商城"), stored, current};
    f.offer_number = QStringLiteral("10") + id;
    f.link = QStringLiteral("http://127.0.0.1/p/") + id;
    f.availability = availability;
    return f;
}

// Each notice becomes "id@price": favourite 1 announced at 10000 fen gives "1@10000". Comparing
// lists also checks their order.
QStringList keys_of(const QVector<PriceNotice>& notices)
{
    QStringList out;
    for (const auto& n : notices)
        out << n.favourite_id + QLatin1Char('@') + QString::number(n.price_fen);
    return out;
}

bool has_table(Database& db, QLatin1String name)
{
    return !select_rows(db, "select 1 from sqlite_master where type = 'table' and name = ?", {QString(name)}).isEmpty();
}

// Each test gets a fresh database in its own temporary directory. The quiet hours are 1320 to 420
// minutes, that is 22:00 to 07:00 across midnight.
class AlertClaims : public ::testing::Test {
protected:
    TempWorkDir dir;
    QString path = dir.make_db();
    std::unique_ptr<Database> db = Database::open(path, kPassword);
    FixedClock clock{local_ms("2026-03-10 12:00")};
    QuietHours quiet{22 * 60, 7 * 60};

    // Moves the pinned clock to the given local time before claiming, so the claim and the clock
    // agree on now.
    AlertClaim check(const QVector<FavouriteDrop>& listed, const QString& at, QHash<QString, qint64> lows = {})
    {
        clock.set_ms(local_ms(at));
        AlertContext context;
        context.quiet = quiet;
        context.now_ms = clock.now_ms();
        context.zone = kZone;
        context.lowest_180 = std::move(lows);
        return claim_alerts(*db, listed, context);
    }

    // Starts from the default rule, so a test changes only the fields it is about.
    void set_rule(const QString& id, void (*change)(AlertRule&))
    {
        AlertRule rule;
        change(rule);
        AlertRules(*db).set(id, rule);
    }
};

TEST_F(AlertClaims, WithoutRulesEveryDropIsAnnouncedOnceAsBefore)
{
    // Favourite 1 drops 12000 → 10000 and is announced. Favourite 2 rises 500 → 600 and favourite
    // 3 is unchanged, so neither is.
    EXPECT_EQ(keys_of(check({fav("1", 12000, 10000), fav("2", 500, 600), fav("3", 50, 50)}, "2026-03-10 12:00").notices),
              QStringList{"1@10000"});
    // The same price again is not announced; the lower 9000 an hour later is.
    EXPECT_TRUE(check({fav("1", 12000, 10000)}, "2026-03-10 13:00").notices.isEmpty());
    EXPECT_EQ(keys_of(check({fav("1", 12000, 9000)}, "2026-03-10 14:00").notices), QStringList{"1@9000"});
    // The price ledger the desktop always used keeps answering for it.
    EXPECT_TRUE(NoticeLedger(*db).contains("1", 9000));
}

TEST_F(AlertClaims, ADropInTheQuietHoursGoesOutAfterThemOnce)
{
    const AlertClaim night = check({fav("1", 12000, 10000)}, "2026-03-10 23:30");
    EXPECT_TRUE(night.notices.isEmpty());
    EXPECT_EQ(night.held, 1);
    // Still inside the quiet hours, the same drop is counted as held again, not lost.
    EXPECT_EQ(check({fav("1", 12000, 10000)}, "2026-03-11 03:00").held, 1);
    EXPECT_EQ(keys_of(check({fav("1", 12000, 10000)}, "2026-03-11 07:05").notices), QStringList{"1@10000"});
    // Once sent after 07:00 the drop is neither announced nor counted as held again.
    const AlertClaim later = check({fav("1", 12000, 10000)}, "2026-03-11 08:00");
    EXPECT_TRUE(later.notices.isEmpty());
    EXPECT_EQ(later.held, 0);
}

TEST_F(AlertClaims, AReturnToStockIsAnnouncedOncePerReturnAndSurvivesTheQuietHours)
{
    set_rule("1", [](AlertRule& r) { r.back_in_stock = true; });
    // The first sighting in stock is no return; going out of stock announces nothing.
    EXPECT_TRUE(check({fav("1", 100, 100, Availability::InStock)}, "2026-03-10 09:00").notices.isEmpty());
    EXPECT_TRUE(check({fav("1", 100, 100, Availability::OutOfStock)}, "2026-03-10 10:00").notices.isEmpty());
    // Back during the night: held, not forgotten.
    EXPECT_EQ(check({fav("1", 100, 100, Availability::InStock)}, "2026-03-10 23:00").held, 1);
    const AlertClaim morning = check({fav("1", 100, 100, Availability::InStock)}, "2026-03-11 08:00");
    ASSERT_EQ(morning.notices.size(), 1);
    // 100 fen shows as ￥1.00, and a return without a drop has no stored-price line.
    EXPECT_EQ(morning.notices[0].body, QStringLiteral("已到货\n当前价格￥1.00"));
    EXPECT_TRUE(check({fav("1", 100, 100, Availability::InStock)}, "2026-03-11 09:00").notices.isEmpty());
    // Out and back again is a second return, at the same price.
    EXPECT_TRUE(check({fav("1", 100, 100, Availability::OutOfStock)}, "2026-03-11 10:00").notices.isEmpty());
    EXPECT_EQ(check({fav("1", 100, 100, Availability::InStock)}, "2026-03-11 11:00").notices.size(), 1);
    // A favourite whose rule does not ask for returns hears nothing of them.
    check({fav("2", 100, 100, Availability::OutOfStock)}, "2026-03-11 12:00");
    EXPECT_TRUE(check({fav("2", 100, 100, Availability::InStock)}, "2026-03-11 13:00").notices.isEmpty());
}

TEST_F(AlertClaims, TheDaysCapHoldsFurtherNoticesUntilTheNextLocalDay)
{
    set_rule("1", [](AlertRule& r) { r.daily_cap = 1; });
    EXPECT_EQ(check({fav("1", 12000, 11000)}, "2026-03-10 08:00").notices.size(), 1);
    // With a cap of 1, the second drop on the same local day is counted as capped, not held.
    const AlertClaim capped = check({fav("1", 12000, 10000)}, "2026-03-10 20:00");
    EXPECT_TRUE(capped.notices.isEmpty());
    EXPECT_EQ(capped.capped, 1);
    // The next day starts at local midnight, in the quiet hours: it waits for 07:00.
    EXPECT_EQ(check({fav("1", 12000, 10000)}, "2026-03-11 00:30").held, 1);
    EXPECT_EQ(keys_of(check({fav("1", 12000, 10000)}, "2026-03-11 07:30").notices), QStringList{"1@10000"});
}

TEST_F(AlertClaims, ANewLowIsAnnouncedOnlyWhereItBeatsTheLast180Days)
{
    set_rule("1", [](AlertRule& r) {
        r.any_drop = false;
        r.new_low = true;
    });
    // 10000 is not below the 180-day low of 9500, so nothing is announced; 9000 is below it.
    EXPECT_TRUE(check({fav("1", 12000, 10000)}, "2026-03-10 12:00", {{"1", 9500}}).notices.isEmpty());
    const AlertClaim low = check({fav("1", 12000, 9000)}, "2026-03-10 13:00", {{"1", 9500}});
    ASSERT_EQ(low.notices.size(), 1);
    EXPECT_TRUE(low.notices[0].body.startsWith(QStringLiteral("历史新低（180天）\n收藏价格￥120.00")));
    // Only favourites whose rule asks for new lows need history, and no rule here needs the whole
    // list.
    EXPECT_EQ(alert_needs(*db).history_ids, QSet<QString>{"1"});
    EXPECT_FALSE(alert_needs(*db).whole_list);
}

TEST_F(AlertClaims, ANoticeTheDesktopDidNotShowIsTriedAgain)
{
    set_rule("1", [](AlertRule& r) { r.back_in_stock = true; });
    check({fav("1", 100, 100, Availability::OutOfStock)}, "2026-03-10 10:00");
    const AlertClaim first = check({fav("1", 100, 90, Availability::InStock)}, "2026-03-10 11:00");
    ASSERT_EQ(first.notices.size(), 1);
    // A drop and a return seen in the same check come as one notice with two events.
    EXPECT_EQ(first.notices[0].events.size(), 2);   // the drop and the return
    release_alerts(*db, first.notices);
    // Releasing removes the price from the ledger, so the next check announces it again.
    EXPECT_FALSE(NoticeLedger(*db).contains("1", 90));
    EXPECT_EQ(check({fav("1", 100, 90, Availability::InStock)}, "2026-03-10 12:00").notices.size(), 1);
}

TEST_F(AlertClaims, RulesAreKeptAcrossRunsAndTheDefaultNeedsNoRow)
{
    AlertRule rule;
    rule.any_drop = false;
    rule.min_drop_percent = 15;
    rule.daily_cap = 3;
    rule.on_rise = true;
    AlertRules(*db).set("7", rule);
    // A rule equal to the default is stored as no row, so all() lists only "7".
    AlertRules(*db).set("8", AlertRule{});
    db.reset();
    db = Database::open(path, kPassword);
    EXPECT_EQ(AlertRules(*db).get("7"), rule);
    EXPECT_EQ(AlertRules(*db).get("8"), AlertRule{});
    EXPECT_EQ(AlertRules(*db).all().keys(), QStringList{"7"});
    rule.min_drop_percent = 101;
    // A refused rule leaves the stored one unchanged: percent 101 throws and 15 is kept.
    EXPECT_THROW(AlertRules(*db).set("7", rule), StoreError);
    EXPECT_EQ(AlertRules(*db).get("7").min_drop_percent, 15);
}

TEST_F(AlertClaims, AnOlderFileWithoutTheNewTablesOpensAsBeforeAndGetsThemOnFirstUse)
{
    // Dropping the three tables makes the file look like one from before rules.
    for (QLatin1String table : {alert_rule_table::name, stock_state_table::name, channel_ledger_table::name})
        db->exec(QStringLiteral("drop table %1").arg(table));
    db.reset();
    db = Database::open(path, kPassword);
    // Reopening and reading the needs do not create the tables; the first claim creates all three.
    EXPECT_FALSE(has_table(*db, alert_rule_table::name));
    EXPECT_EQ(alert_needs(*db).history_ids.size(), 0);
    EXPECT_EQ(check({fav("1", 200, 100)}, "2026-03-10 12:00").notices.size(), 1);
    for (QLatin1String table : {alert_rule_table::name, stock_state_table::name, channel_ledger_table::name})
        EXPECT_TRUE(has_table(*db, table)) << table.data();
}

// A serialized favourites page; rows of 12 cells (older pages) and of 15 may be mixed.
QString page(const QList<QStringList>& rows)
{
    // A header, then each row as "<TR>" followed by its cells, every line ending in CRLF.
    QStringList lines{"<HTML><BODY>", "<H3>商品收藏夹：u1，共 3 条</H3><TABLE>", "<TR>", "<TD>序列</TD>"};
    for (const QStringList& cells : rows) {
        lines << "<TR>";
        for (const QString& c : cells)
            lines << "<TD>" + c + "</TD>";
    }
    lines << "</TABLE></BODY></HTML>";
    return lines.join("\r\n") + "\r\n";
}

QStringList cells(const QString& id, const QString& current, const QStringList& after = {})
{
    // Twelve cells: the ninth is the stored price 100 and the tenth the current price. after adds
    // cells thirteen to fifteen, the fifteenth being availability.
    return QStringList{id, "u1", "10" + id, "TB" + id, "n", "x.jpg", "y.jpg", "2013-01-01", "100", current,
                       "http://l/" + id, "淘宝网"} +
           after;
}

TEST(FavouritesPageAvailability, IsReadFromTheCellAfterThe14thAndUnknownWithoutIt)
{
    PageText text;
    // Only row 1 drops (100 → 90). "sold out" is not a page word, so row 6 is Unknown, like rows
    // without a fifteenth cell.
    text.set_text(page({cells("1", "90", {"80", "120", "in_stock"}), cells("2", "100"), cells("3", "100", {"80", "120"}),
                        cells("4", "100", {"80", "120", "out_of_stock"}), cells("5", "100", {"", "", "backorder"}),
                        cells("6", "100", {"80", "120", "sold out"})}));
    const DropPage p = read_drop_page(text, "u1");
    ASSERT_EQ(p.listed.size(), 6);
    const Availability expected[] = {Availability::InStock, Availability::Unknown, Availability::Unknown,
                                     Availability::OutOfStock, Availability::Backorder, Availability::Unknown};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p.listed[i].availability, expected[i]) << "row " << i + 1;
    // The offer number "101" comes from the third cell, "10" + "1".
    EXPECT_EQ(p.listed[0].offer_number, "101");
    EXPECT_EQ(p.listed[0].link, "http://l/1");
    ASSERT_EQ(p.drops.size(), 1);
    EXPECT_EQ(p.drops[0].favourite_id, "1");
}

} // namespace
