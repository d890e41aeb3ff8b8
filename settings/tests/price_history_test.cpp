/*
 * Tests read_price_history on table markup that is encoded as GBK and captured two ways: the full
 * page capture and the row reader used by the chart window's loader. Points come out sorted by
 * time with ties kept in page order, each with the price as a number and its text as the page
 * wrote it. Malformed rows are skipped, and pages without a history table give nothing. Times are
 * read in a time zone, including the hour that repeats when clocks go back, where the page order
 * decides which instant is meant.
 */
#include "settings/price_history.h"

#include "platform/page_capture.h"
#include "platform/page_holder.h"
#include "platform/page_text.h"
#include "platform/text_codec.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <optional>

namespace hh {
namespace {

// Gives milliseconds since the epoch for a wall-clock time in the process's local zone, the zone
// the one-argument read_price_history is expected to read in.
qint64 local_ms(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch();
}

// The page as the client holds it after the load: captured from GBK markup.
PageText page_of(const QString& table_rows)
{
    PageText page;
    // Encoded to GBK and declared as such, so Chinese cells such as 历史低价 pass through the decoder
    // as the client would see them.
    page.set_text(capture_page(to_gbk("<html><body><table>" + table_rows + "</table></body></html>"),
                               "text/html; charset=gbk"));
    return page;
}

// amount keeps the cell's text, so "199.50" stays as written while price is 199.5.
struct Expected {
    qint64 at_ms;
    double price;
    const char* amount;
};

// The same markup through the row reader the chart window's loader uses.
PageText rows_of(const QString& table_rows)
{
    PageText page;
    page.set_text(capture_table_rows(to_gbk("<html><body><table>" + table_rows + "</table></body></html>"),
                                     "text/html; charset=gbk"));
    return page;
}

// Leaving points_by_rows empty means both readers must give the same points.
struct ReadCase {
    const char* name;
    QString rows;
    std::vector<Expected> points;
    // What the row reader gives where it differs: it keeps a cell's text without its markup.
    std::optional<std::vector<Expected>> points_by_rows = std::nullopt;
};

class ReadHistoryTest : public ::testing::TestWithParam<ReadCase> {};

// Every case runs through both readers; the ASSERT on the size stops the loop before it indexes
// past a short result.
TEST_P(ReadHistoryTest, ReadsEveryWellFormedRow)
{
    for (bool by_rows : {false, true}) {
        SCOPED_TRACE(by_rows ? "row reader" : "full capture");
        const PriceHistory got = read_price_history(by_rows ? rows_of(GetParam().rows) : page_of(GetParam().rows));
        const auto& want = by_rows && GetParam().points_by_rows ? *GetParam().points_by_rows : GetParam().points;
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].at_ms, want[i].at_ms) << "point " << i;
            EXPECT_DOUBLE_EQ(got[i].price, want[i].price) << "point " << i;
            EXPECT_EQ(got[i].amount, QString::fromUtf8(want[i].amount)) << "point " << i;
        }
    }
}

// Built at static start-up in the local zone, like every expected time below.
const qint64 kMay1 = local_ms(2024, 5, 1, 12);
const qint64 kMay2 = local_ms(2024, 5, 2, 8, 30, 5);

// Invalid dates (month 13, 30 February, hour 25), a date alone, slashes, full-width digits and
// empty cells are skipped. So are prices with a sign, a thousands separator, an exponent, a
// currency sign, two dots, a lone, leading or trailing dot, three decimals, nan, inf, 1e308 or
// 1000000000, leaving only the 9 at kMay2. Markup inside a cell yields nothing by full capture but
// a point from the row reader. Comments and scripts are ignored, while unclosed cells and rows
// still count.
INSTANTIATE_TEST_SUITE_P(
    Pages, ReadHistoryTest,
    ::testing::Values(
        ReadCase{"TwoRows",
                 "<tr><td>2024-05-01 12:00:00</td><td>199.5</td></tr><tr><td>2024-05-02 08:30:05</td><td>189</td></tr>",
                 {{kMay1, 199.5, "199.5"}, {kMay2, 189, "189"}}},
        ReadCase{"OutOfOrderRowsAreSorted",
                 "<tr><td>2024-05-02 08:30:05</td><td>189</td></tr><tr><td>2024-05-01 12:00:00</td><td>199.5</td></tr>",
                 {{kMay1, 199.5, "199.5"}, {kMay2, 189, "189"}}},
        ReadCase{"EqualTimesKeepThePageOrder",
                 "<tr><td>2024-05-01 12:00:00</td><td>3</td></tr><tr><td>2024-05-01 12:00:00</td><td>1</td></tr>"
                 "<tr><td>2024-05-01 12:00:00</td><td>2</td></tr>",
                 {{kMay1, 3, "3"}, {kMay1, 1, "1"}, {kMay1, 2, "2"}}},
        ReadCase{"BlanksAndReferencesAroundCells",
                 "<tr><td> 2024-05-01 12:00:00&nbsp;</td><td>\n199.50 </td></tr>",
                 {{kMay1, 199.5, "199.50"}}},
        ReadCase{"ExtraCellsAreIgnored",
                 "<tr><td>2024-05-01 12:00:00</td><td>199.5</td><td>历史低价</td></tr>", {{kMay1, 199.5, "199.5"}}},
        ReadCase{"HeadingRowSkipped", "<tr><th>时间</th><th>价格</th></tr><tr><td>2024-05-01 12:00:00</td><td>9</td></tr>",
                 {{kMay1, 9, "9"}}},
        ReadCase{"BadTimesSkipped",
                 "<tr><td>2024-13-01 00:00:00</td><td>1</td></tr><tr><td>2024-02-30 00:00:00</td><td>1</td></tr>"
                 "<tr><td>2024-05-01 25:00:00</td><td>1</td></tr><tr><td>2024-05-01</td><td>1</td></tr>"
                 "<tr><td>2024/05/01 12:00:00</td><td>1</td></tr><tr><td>２０２４-05-01 12:00:00</td><td>1</td></tr>"
                 "<tr><td></td><td>1</td></tr><tr><td>2024-05-01 12:00:00</td><td>9</td></tr>",
                 {{kMay1, 9, "9"}}},
        ReadCase{"BadPricesSkipped",
                 "<tr><td>2024-05-01 12:00:00</td><td>-5</td></tr><tr><td>2024-05-01 12:00:00</td><td>1,299</td></tr>"
                 "<tr><td>2024-05-01 12:00:00</td><td>1e3</td></tr><tr><td>2024-05-01 12:00:00</td><td>￥9</td></tr>"
                 "<tr><td>2024-05-01 12:00:00</td><td>1.2.3</td></tr><tr><td>2024-05-01 12:00:00</td><td>.</td></tr>"
                 "<tr><td>2024-05-01 12:00:00</td><td></td></tr><tr><td>2024-05-01 12:00:00</td><td>nan</td></tr>"
                 "<tr><td>2024-05-01 12:00:00</td><td>inf</td></tr><tr><td>2024-05-01 12:00:00</td><td>1e308</td></tr>"
                 "<tr><td>2024-05-01 12:00:00</td><td>.5</td></tr><tr><td>2024-05-01 12:00:00</td><td>7.</td></tr>"
                 "<tr><td>2024-05-01 12:00:00</td><td>7.125</td></tr>"
                 "<tr><td>2024-05-01 12:00:00</td><td>1000000000</td></tr>"
                 "<tr><td>2024-05-02 08:30:05</td><td>9</td></tr>",
                 {{kMay2, 9, "9"}}},
        ReadCase{"RowsMissingCells",
                 "<tr><td>2024-05-01 12:00:00</td></tr><tr></tr><tr><td>2024-05-02 08:30:05</td><td>9</td></tr><tr>",
                 {{kMay2, 9, "9"}}},
        ReadCase{"MarkupInsideCells", "<tr><td><b>2024-05-01 12:00:00</b></td><td>9</td></tr>", {},
                 std::vector<Expected>{{kMay1, 9, "9"}}},
        ReadCase{"CommentsScriptsAndUnclosedCells",
                 "<!-- <tr><td>2024-05-02 08:30:05</td><td>1</td></tr> --><script>'<tr><td>x'</script>"
                 "<tr><td>2024-05-01 12:00:00<td>9<tr><td>2024-05-02 08:30:05</td><td>8",
                 {{kMay1, 9, "9"}, {kMay2, 8, "8"}}},
        ReadCase{"EmptyTable", "", {}}),
    [](const ::testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

TEST(ReadHistory, PagesThatAreNoHistoryGiveNoPoints)
{
    PageText page;
    // An empty page gives no points before any text is set.
    EXPECT_TRUE(read_price_history(page).empty());
    page.set_text(capture_page(error_page("http://127.0.0.1:1/PriceHistory.aspx?i=1", "refused").toUtf8(),
                               "text/html; charset=utf-8"));
    EXPECT_TRUE(read_price_history(page).empty());
    page.set_text(capture_page("<html><body>Not Found</body></html>", "text/html"));
    EXPECT_TRUE(read_price_history(page).empty());
    // A page cut off in the middle of its last row.
    page.set_text("<HTML>\r\n<BODY><TABLE><TBODY>\r\n<TR>\r\n<TD>2024-05-01 12:00:00</TD>");
    // The page holds only a time cell and no closing markup, and a row lacking its price yields
    // nothing.
    EXPECT_TRUE(read_price_history(page).empty());
}

// Each time as the zone reads it, whether or not the zone changes its offset within the page.
// Where the clocks go back, a wall clock names two instants; alone on the page (nothing
// before it in the repeated hour), it is read as the first.
TEST(ReadHistory, TimesInTheZoneAcrossOffsetChanges)
{
    // In Europe/Berlin the 2024 clocks skip 02:00 to 03:00 on 31 March and repeat 02:00 to 03:00
    // on 27 October, so two rows fall into those hours; Shanghai and UTC make no change.
    const QString rows = "<tr><td>2024-03-30 12:00:00</td><td>1</td></tr><tr><td>2024-03-31 02:30:00</td><td>2</td></tr>"
                         "<tr><td>2024-04-01 12:00:00</td><td>3</td></tr><tr><td>2024-10-27 02:30:00</td><td>4</td></tr>"
                         "<tr><td>2024-11-01 12:00:00</td><td>5</td></tr>";
    for (const char* name : {"Europe/Berlin", "Asia/Shanghai", "UTC", "America/New_York"}) {
        const QTimeZone zone(name);
        ASSERT_TRUE(zone.isValid()) << name;
        const PriceHistory got = read_price_history(page_of(rows), zone);
        std::vector<qint64> want;
        for (const char* at : {"2024-03-30 12:00:00", "2024-03-31 02:30:00", "2024-04-01 12:00:00", "2024-10-27 02:30:00",
                               "2024-11-01 12:00:00"})
            if (auto ms = parse_history_time(at, zone)) {
                const qint64 hour_before = *ms - 3600 * 1000;
                // If an hour earlier shows the same wall clock, the time lies in the repeated hour
                // and the first instant is expected, for example 02:30 on 27 October in Berlin.
                if (QDateTime::fromMSecsSinceEpoch(hour_before, zone).toString("yyyy-MM-dd HH:mm:ss") == at)
                    ms = hour_before;
                want.push_back(*ms);
            }
        // The reader returns points in time order, so the expected times are sorted the same way.
        std::sort(want.begin(), want.end());
        std::vector<qint64> times;
        for (const PricePoint& p : got)
            times.push_back(p.at_ms);
        EXPECT_EQ(times, want) << name;
    }
}

// In New York the clocks go back at 02:00 on 2026-11-01, so 01:00 to 02:00 comes twice. A
// price set at 05:50Z (01:50 EDT) and another at 06:10Z (01:10 EST) are listed in that
// order; the later one is the price now.
TEST(ReadHistory, TheRepeatedHourOfTheAutumnChangeKeepsThePagesOrder)
{
    const QTimeZone zone("America/New_York");
    ASSERT_TRUE(zone.isValid());
    struct Case {
        const char* what;
        QString rows;
        std::vector<qint64> times;
        QString last_amount;
    };
    auto row = [](const char* at, const char* price) { return QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(at, price); };
    // Times are UTC milliseconds. In the first case, 01:50:01 EDT is 05:50:01Z, and the following
    // 01:10:00, earlier on the clock, is taken as EST: 06:10:00Z, 19 min 59 s later. In the
    // second, 01:15 after 01:20 likewise falls in the second pass (06:15Z), and 02:30 is EST
    // (07:30Z). In the third, rising clock times both stay in the first pass, at 05:05Z and
    // 05:45Z.
    const Case cases[] = {
        {"a price in each of the two hours",
         row("2026-11-01 01:50:01", "100") + row("2026-11-01 01:10:00", "90"),
         {1793512201000, 1793513400000}, "90"},
        {"before, twice within, and after",
         row("2026-11-01 00:30:00", "120") + row("2026-11-01 01:20:00", "110") + row("2026-11-01 01:15:00", "105")
             + row("2026-11-01 02:30:00", "95"),
         {1793507400000, 1793510400000, 1793513700000, 1793518200000}, "95"},
        {"both within the first hour", row("2026-11-01 01:05:00", "80") + row("2026-11-01 01:45:00", "70"),
         {1793509500000, 1793511900000}, "70"},
    };
    for (const Case& c : cases) {
        const PriceHistory got = read_price_history(page_of(c.rows), zone);
        std::vector<qint64> times;
        for (const PricePoint& p : got)
            times.push_back(p.at_ms);
        EXPECT_EQ(times, c.times) << c.what;
        // Checked before back(), which an empty result would make undefined.
        ASSERT_FALSE(got.empty()) << c.what;
        // The last row of the page is the latest point, so its price is the current one.
        EXPECT_EQ(got.back().amount, c.last_amount) << c.what;
    }
}

// 2023 is not a leap year, so 365 midnights from 1 January reach 31 December; the last price is
// 100 + 364 % 7 = 100.
TEST(ReadHistory, ManyRowsOfOneYear)
{
    QString rows;
    const QDate first(2023, 1, 1);
    for (int d = 0; d < 365; ++d)
        rows += "<tr><td>" + first.addDays(d).toString("yyyy-MM-dd") + " 00:00:00</td><td>" + QString::number(100 + d % 7)
            + "</td></tr>";
    const PriceHistory got = read_price_history(page_of(rows));
    ASSERT_EQ(got.size(), 365u);
    EXPECT_EQ(got.front().at_ms, local_ms(2023, 1, 1));
    EXPECT_EQ(got.back().at_ms, local_ms(2023, 12, 31));
    EXPECT_EQ(got.back().amount, QString::number(100 + 364 % 7));
}

} // namespace
} // namespace hh
