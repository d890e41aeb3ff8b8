/*
 * Runs ResultIngestion over built result pages and checks what it leaves behind: cxnr's stored
 * rows, the word count, the picture index, the progress and status on the recording UI, and the
 * thumbnails handed on. Each test first runs start() so the request carries the word and
 * word_indexed as the window would set them. read() then wraps the page text and passes that
 * request. fetch_handed_thumbnails() runs the fetcher on only the jobs handed on, synchronously
 * against the local PictureServer. The clock is fixed, so the stored search day must come from it.
 */
#include "search/result_ingestion.h"

#include "platform/cell_text.h"
#include "platform/page_text.h"
#include "search/tests/start_search.h"
#include "search/thumb_fetcher.h"
#include "settings/http_options.h"
#include "store/picture_index_table.h"
#include "store/results_table.h"
#include "store/word_table.h"
#include "testing/case_name.h"
#include "testing/client_rig.h"
#include "testing/service_pages.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace hh;
using namespace hh::testing;

namespace {

namespace field = results_table;

// This is the one notice expected whenever a page yields no rows, whatever the page held.
const QString kNetworkMessage = QStringLiteral("可能当前网络没有连接，请检查连通后再次搜索。");

class IngestionTest : public ::testing::Test {
protected:
    // The reading binds to the rig's session, UI, database, results owner and settings row, and to
    // the fixed clock. These are members declared above ingestion, so they are built before it and
    // outlive it.
    IngestionTest()
        : ingestion(rig.session, rig.ui, *rig.db, *rig.results, *rig.settings_row, clock)
    {
    }

    // The search's steps before its page, as the window runs them.
    SearchRequest start(const QString& word)
    {
        // Keeps the request start_search returned, so every later read() passes the same word and
        // word_indexed.
        request = start_search(rig, word);
        return request;
    }

    // Reads the page as the last search started asked for it.
    void read(const QString& page, bool from_server = true)
    {
        // from_server defaults to true, a page the server sent. The tests for the loader's own
        // pages pass false.
        PageText text;
        text.set_text(page);
        ingestion.read(text, from_server, request);
    }

    // Builds n offers numbered 1 to n: offer i has code Pi, name 商品i and price i. Rows can then be
    // told apart by number and sort by price in number order. With with_pictures false the
    // thumbnail cell is left empty.
    QVector<OfferCells> offers(int n, bool with_pictures = true)
    {
        QVector<OfferCells> rows;
        for (int i = 1; i <= n; ++i) {
            OfferCells o;
            o.offer_number = QString::number(i);
            o.product_code = QStringLiteral("P%1").arg(i);
            o.product_name = QStringLiteral("商品%1").arg(i);
            o.price = QString::number(i);
            if (with_pictures)
                o.thumbnail_url = server.url(QStringLiteral("/pic/P%1.jpg").arg(i));
            rows << o;
        }
        return rows;
    }

    // Gives the text of one field in stored row `row` of cxnr, as the rig reads the table back.
    QString cxnr(int row, QLatin1String field) { return rig.stored_results().text_at(row, field); }

    // What the window does with the thumbnails the reading hands on: the background
    // fetcher fetches them, here on the test's thread.
    ThumbnailFetcher::Counts fetch_handed_thumbnails()
    {
        // Only the jobs the reading handed on are fetched, into the rig's cache. counts() then
        // says how many were written, already present or failed.
        ThumbnailFetcher fetcher(ingestion.first_thumbnails(), picture_http_options(2, 5), rig.cache);
        fetcher.run();
        return fetcher.counts();
    }

    // Declared first so it ends last: its clients close their connections before it stops.
    PictureServer server;
    ClientRig rig;
    // A moment near midnight in most zones: the search day must come from it, not the wall.
    FixedClock clock{1793488800000};   // 2026-10-31T23:20:00Z
    ResultIngestion ingestion;
    SearchRequest request;
};

// The show at 20 comes before any update. With ten empty cells each row read moves the bar 10, so
// it passes 120 before the end of the page puts it back at 100.
TEST_F(IngestionTest, TenRowsOnTenEmptyCellsMoveTheBarFrom30To120ThenTo100)
{
    start("ipod");
    // Ten rows without pictures and without the foot make up the ten empty cells the test is named
    // for.
    read(result_page(offers(10, false), /*foot=*/false));
    EXPECT_EQ(rig.stored_results().record_count(), 10);
    const QVector<int> expected = {30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 100};
    EXPECT_EQ(rig.ui.update_positions(), expected);
    ASSERT_FALSE(rig.ui.events().empty());
    EXPECT_EQ(rig.ui.events().front().kind, RecordingUi::Event::Show);
    EXPECT_EQ(rig.ui.events().front().position, 20);
    EXPECT_EQ(rig.ui.events().front().text, QStringLiteral("正在进行智能比价搜索，请稍后...... "));
    const QStringList texts = rig.ui.update_texts();
    EXPECT_EQ(texts.front(), QStringLiteral("正在进行智能比价搜索： （京东商城） 商品1"));
    EXPECT_EQ(texts.back(), QStringLiteral("智能比价搜索结束 "));
    // Once the page is read the panel is hidden and the status gives the row count. A page with
    // rows raises no network notice.
    EXPECT_FALSE(rig.ui.panel_visible());
    EXPECT_EQ(rig.ui.status(), QStringLiteral("本次搜索结果有: 10 条记录"));
    EXPECT_TRUE(rig.ui.notices().isEmpty());
    // Rows are stored and given back in page order.
    EXPECT_EQ(cxnr(0, field::product_code), "P1");
    EXPECT_EQ(cxnr(9, field::product_code), "P10");
    EXPECT_EQ(rig.results->rows().back().product_code, "P10");
}

TEST_F(IngestionTest, FieldsOfAStoredRow)
{
    // The stored link must carry these session identifiers in place of the page's own.
    rig.session.aff_pid = "mm_1_2_3";
    rig.session.aff_union = "777";
    start("ipod");
    OfferCells o;
    o.offer_number = "857";
    o.product_code = "IP1";
    o.product_name = "ipod nano";
    o.thumbnail_url = server.url("/pic/IP1.jpg");
    o.large_picture_url = server.url("/pic/IP1_big.jpg");
    o.popularity = "150";
    o.price = "199.00";
    // The link cell is an anchor whose text is the address. That address carries the service's pid
    // and unionId and &amp; references.
    o.link = "<A href=\"x\">http://shop/item?pid=mm_9_9_9&amp;unionId=42&amp;src=a</A>";
    o.merchant = "京东商城";
    o.extra_text = "2013-01-01";
    o.offer_text = "满100减10";
    read(result_page({o}));
    ASSERT_EQ(rig.stored_results().record_count(), 1);
    EXPECT_EQ(rig.stored_results().value_at(0, field::offer_number).toLongLong(), 857);
    EXPECT_EQ(cxnr(0, field::product_code), "IP1");
    EXPECT_EQ(cxnr(0, field::product_name), "ipod nano");
    EXPECT_EQ(cxnr(0, field::thumbnail_url), o.thumbnail_url);
    EXPECT_EQ(cxnr(0, field::large_picture_url), o.large_picture_url);
    EXPECT_EQ(cxnr(0, field::popularity), "150");
    // 199.00 is stored as the number 199.
    EXPECT_EQ(cxnr(0, field::price), "199");
    // Only the anchor's text is kept, with &amp; decoded to &. The pid and unionId values become
    // the session's, and src=a stays.
    EXPECT_EQ(cxnr(0, field::product_link), "http://shop/item?pid=mm_1_2_3&unionId=777&src=a");
    EXPECT_EQ(cxnr(0, field::merchant), "京东商城");
    EXPECT_EQ(cxnr(0, field::extra_text), "2013-01-01");
    EXPECT_EQ(cxnr(0, field::offer_text), "满100减10");
    // Popularity 150 at 京东商城 gives five stars and 保障, as in the Ratings table below.
    EXPECT_EQ(cxnr(0, field::star_rating), "★★★★★");
    EXPECT_EQ(cxnr(0, field::trust_label), "保障");
    EXPECT_EQ(cxnr(0, field::favourite_state), "点击收藏");
    EXPECT_EQ(cxnr(0, field::picture_text), "加载中…");
    EXPECT_EQ(cxnr(0, field::comparison_text), "精准比价");
    // The search day is the fixed clock's day, not the wall clock's.
    EXPECT_EQ(rig.stored_results().value_at(0, field::search_day).toLongLong(), today_number(clock));
    // The word is counted and the row indexed for it; its thumbnail is in the cache.
    EXPECT_EQ(rig.column(word_table::name, word_table::word), QStringList{"ipod"});
    EXPECT_EQ(rig.column(picture_index_table::name, picture_index_table::product_code), QStringList{"IP1"});
    EXPECT_EQ(rig.column(picture_index_table::name, picture_index_table::offer_number), QStringList{"857"});
    // One job was handed on, and fetching it writes IP1's thumbnail with the server's bytes.
    EXPECT_EQ(fetch_handed_thumbnails().written, 1);
    QFile thumb(*rig.cache.thumb_path("IP1"));
    ASSERT_TRUE(thumb.open(QIODevice::ReadOnly));
    EXPECT_EQ(thumb.readAll(), picture_bytes("IP1"));
}

// Empty cells are stored as NULL, not as empty strings. So are the stars and label, which need a
// popularity.
TEST_F(IngestionTest, EmptyCellsStayNull)
{
    start("w");
    OfferCells o;
    o.product_name = o.thumbnail_url = o.large_picture_url = o.popularity = o.price = o.link = o.merchant =
        o.extra_text = o.offer_text = "";
    read(result_page({o}));
    ASSERT_EQ(rig.stored_results().record_count(), 1);
    for (QLatin1String f : {field::product_name, field::thumbnail_url, field::large_picture_url, field::popularity,
                            field::price, field::product_link, field::merchant, field::extra_text, field::offer_text,
                            field::trust_label, field::star_rating})
        EXPECT_TRUE(rig.stored_results().value_at(0, f).isNull()) << f.data();
}

// One row of the rating table: the three cells read, then what is stored for popularity, stars and
// label.
struct RatingCase {
    const char* popularity;
    const char* merchant;
    const char* product_name;
    const char* stored_popularity;
    const char* stars;
    const char* label;
};

class Ratings : public IngestionTest, public ::testing::WithParamInterface<RatingCase> {};

TEST_P(Ratings, StarsAndLabelFollowPopularityMerchantAndName)
{
    const RatingCase& c = GetParam();
    start("w");
    OfferCells o;
    o.popularity = QString::fromUtf8(c.popularity);
    o.merchant = QString::fromUtf8(c.merchant);
    o.product_name = QString::fromUtf8(c.product_name);
    read(result_page({o}));
    ASSERT_EQ(rig.stored_results().record_count(), 1);
    EXPECT_EQ(cxnr(0, field::popularity), QString::fromUtf8(c.stored_popularity));
    EXPECT_EQ(cxnr(0, field::star_rating), QString::fromUtf8(c.stars));
    EXPECT_EQ(cxnr(0, field::trust_label), QString::fromUtf8(c.label));
}

// As the rows stand, popularity 5 gives two stars, 50 gives four, and 150 and 5000 give five.
// Among 淘宝网 rows, 可信 goes to 5000 with 普通款 and to 50 with 正品行货, but not to 150 with 正品行货 or 5 with
// 普通款. 京东商城 and the empty merchant get 保障.
INSTANTIATE_TEST_SUITE_P(
    Table, Ratings,
    ::testing::Values(RatingCase{"5000", "淘宝网", "普通款", "5000", "★★★★★", "可信"},
                      RatingCase{"50", "淘宝网", "正品行货", "50", "★★★★", "可信"},
                      RatingCase{"150", "淘宝网", "正品行货", "150", "★★★★★", ""},
                      RatingCase{"150", "京东商城", "行货", "150", "★★★★★", "保障"},
                      RatingCase{"5", "淘宝网", "普通款", "5", "★★", ""},
                      // no popularity: no rating and no label, whatever the merchant
                      RatingCase{"", "京东商城", "行货", "", "", ""},
                      // a popularity that is no whole number is stored as none
                      RatingCase{"12a", "京东商城", "行货", "", "", ""},
                      RatingCase{"1.5", "淘宝网", "行货", "", "", ""},
                      // an empty merchant is not Taobao
                      RatingCase{"50", "", "普通款", "50", "★★★★", "保障"}));

// One favourite cell and the favourite state stored for it.
struct FavouriteCase {
    const char* line;
    const char* check;
};

class FavouriteLine : public IngestionTest, public ::testing::WithParamInterface<FavouriteCase> {};

TEST_P(FavouriteLine, YesAnywhereMarksAFavourite)
{
    start("w");
    OfferCells o;
    o.favourite = QString::fromUtf8(GetParam().line);
    read(result_page({o}));
    ASSERT_EQ(rig.stored_results().record_count(), 1);
    EXPECT_EQ(cxnr(0, field::favourite_state), QString::fromUtf8(GetParam().check));
}

// The match is case-sensitive and finds Yes anywhere in the cell: xYesx marks a favourite, yes
// does not.
INSTANTIATE_TEST_SUITE_P(Table, FavouriteLine,
                         ::testing::Values(FavouriteCase{"Yes", "已收藏"}, FavouriteCase{"No", "点击收藏"},
                                           FavouriteCase{"", "点击收藏"}, FavouriteCase{"xYesx", "已收藏"},
                                           FavouriteCase{"yes", "点击收藏"}));

// A row is marked only when its history-low cell, trimmed, is exactly 历史低价. A missing cell, blanks
// or other text leave the row unmarked.
TEST_F(IngestionTest, HistoryLowsAreTheOffersWhoseRowCarriesTheMark)
{
    struct Case {
        const char* cell;   // null: an older page without the 14th cell
        bool marked;
    };
    const Case cases[] = {{nullptr, false}, {"历史低价", true}, {" 历史低价 ", true}, {" ", false}, {"", false},
                          {"低价", false}};
    // There is one row per case, numbered 1 to 6, so the expected set is offers 2 and 3.
    QVector<OfferCells> rows = offers(int(std::size(cases)), false);
    QSet<QString> expected;
    for (int i = 0; i < rows.size(); ++i) {
        if (cases[i].cell)
            rows[i].history_low = QString::fromUtf8(cases[i].cell);
        if (cases[i].marked)
            expected.insert(rows[i].offer_number);
    }
    start("w");
    read(result_page(rows));
    // The cell changes nothing else: every row is read, the favourite cell too.
    ASSERT_EQ(rig.stored_results().record_count(), rows.size());
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(cxnr(i, field::favourite_state), QStringLiteral("点击收藏")) << i;
    // The marks come back with the stored rows, whatever their order.
    QSet<QString> marked;
    for (const ResultRow& row : rig.results->rows({std::nullopt, QString(field::price), true}))
        if (row.history_low)
            marked.insert(QString::number(row.offer_number));
    EXPECT_EQ(marked, expected);

    // The next page's marks replace them.
    start("v");
    // After the second page no row is marked, so the first page's marks do not carry over.
    read(result_page(offers(2, false)));
    for (const ResultRow& row : rig.results->rows())
        EXPECT_FALSE(row.history_low) << row.offer_number;
}

TEST_F(IngestionTest, ARowStartNearTheEndReadsEmptyLinesAsNoFavourite)
{
    start("w");
    // The last row is cut after its offer text: lines past the end of the page are empty.
    QString page = result_page(offers(2, false));
    // Only the offer number and product code follow the row start. The row is still stored with
    // code P9.
    page += "<TR>\r\n<TD>9</TD>\r\n<TD>P9</TD>\r\n";
    read(page);
    ASSERT_EQ(rig.stored_results().record_count(), 3);
    EXPECT_EQ(cxnr(2, field::product_code), "P9");
    EXPECT_EQ(cxnr(2, field::favourite_state), "点击收藏");
}

// Rows numbered x12 and empty are left out of cxnr, the picture index and the count, and reading
// goes on with the next row. The two rows read step the bar by 14 from 20, to 34 and 48, before
// the end sets 100.
TEST_F(IngestionTest, ARowWithoutANumberIsSkippedAndTheRestIsRead)
{
    start("w");
    QVector<OfferCells> rows = offers(4);
    rows[1].offer_number = "x12";
    rows[2].offer_number = "";
    read(result_page(rows));
    EXPECT_EQ(rig.stored_results().record_count(), 2);
    EXPECT_EQ(rig.column(results_table::name, field::product_code), (QStringList{"P1", "P4"}));
    EXPECT_EQ(rig.column(picture_index_table::name, picture_index_table::product_code), (QStringList{"P1", "P4"}));
    EXPECT_EQ(rig.ui.status(), QStringLiteral("本次搜索结果有: 2 条记录"));
    EXPECT_FALSE(rig.ui.panel_visible());
    // Seven empty cells (four rows, the foot and the empty number): two rows read.
    EXPECT_EQ(rig.ui.update_positions(), (QVector<int>{34, 48, 100}));
}

// 199.5 is kept, and " 7 " is trimmed to 7. NaN, inf, -5, 1e308 and both texts with U+FFFD are
// stored without a price and counted, which gives the 6 in the status. The empty price is stored
// empty without being counted.
TEST_F(IngestionTest, RowsWhosePriceCannotBeReadAreKeptWithoutOneAndCounted)
{
    start("w");
    const QStringList prices = {"199.5", "NaN", "inf", "-5", "1e308", QStringLiteral("1\uFFFD2"), "2\uFFFD 0", " 7 ", ""};
    QVector<OfferCells> rows = offers(int(prices.size()), false);
    for (int i = 0; i < prices.size(); ++i)
        rows[i].price = prices[i];
    read(result_page(rows));
    ASSERT_EQ(rig.stored_results().record_count(), prices.size());
    EXPECT_EQ(rig.column(results_table::name, field::price),
              (QStringList{"199.5", "", "", "", "", "", "", "7", ""}));
    EXPECT_EQ(rig.ui.status(), QStringLiteral("本次搜索结果有: 9 条记录，其中 6 条的价格无法读取，未显示价格"));
}

// &amp;, &lt;, &gt; and &nbsp; are decoded alike in the name, merchant, offer text and thumbnail
// address. The progress text shows the decoded merchant and name.
TEST_F(IngestionTest, CharacterReferencesAreDecodedInEveryCell)
{
    start("w");
    OfferCells o;
    o.product_code = "AMP1";
    o.product_name = "A &amp; B &lt;新款&gt;";
    o.thumbnail_url = server.url("/pic/AMP1.jpg") + "?a=1&amp;b=2";
    o.merchant = "京东&amp;商城";
    o.offer_text = "满&nbsp;减";
    read(result_page({o}));
    ASSERT_EQ(rig.stored_results().record_count(), 1);
    EXPECT_EQ(cxnr(0, field::product_name), "A & B <新款>");
    EXPECT_EQ(cxnr(0, field::thumbnail_url), server.url("/pic/AMP1.jpg") + "?a=1&b=2");
    EXPECT_EQ(cxnr(0, field::merchant), "京东&商城");
    // &nbsp; becomes U+00A0, not a plain space.
    EXPECT_EQ(cxnr(0, field::offer_text), QString("满") + QChar(0xA0) + "减");
    EXPECT_EQ(rig.ui.update_texts().front(), QStringLiteral("正在进行智能比价搜索： （京东&商城） A & B <新款>"));
    // The decoded address is the one fetched, so the thumbnail reaches the cache.
    fetch_handed_thumbnails();
    EXPECT_TRUE(rig.cache.has_thumb("AMP1"));
}

// For a new word, all thirteen rows join the picture index under that word. Only the first twelve
// thumbnails are handed on, in page order, and the reading itself requests none.
TEST_F(IngestionTest, TheFirstTwelveThumbnailsAreHandedOnUnfetchedAndEveryRowIndexed)
{
    start("ipad2");
    read(result_page(offers(13)));
    EXPECT_EQ(rig.stored_results().record_count(), 13);
    // Nothing is fetched while the page is read: the window stays responsive.
    EXPECT_EQ(server.total_hits(), 0);
    const QVector<ThumbJob>& handed = ingestion.first_thumbnails();
    ASSERT_EQ(handed.size(), 12);
    for (int i = 1; i <= 12; ++i) {
        EXPECT_EQ(handed[i - 1].product_code, QStringLiteral("P%1").arg(i));
        EXPECT_EQ(handed[i - 1].thumbnail_url, server.url(QStringLiteral("/pic/P%1.jpg").arg(i)));
    }
    // Fetching the handed jobs asks once for each of P1 to P12. P13 is neither requested nor
    // cached.
    EXPECT_EQ(fetch_handed_thumbnails().written, 12);
    for (int i = 1; i <= 12; ++i) {
        EXPECT_TRUE(rig.cache.has_thumb(QStringLiteral("P%1").arg(i))) << i;
        EXPECT_EQ(server.hits(QStringLiteral("/pic/P%1.jpg").arg(i)), 1) << i;
    }
    EXPECT_FALSE(rig.cache.has_thumb("P13"));
    EXPECT_EQ(server.hits("/pic/P13.jpg"), 0);
    EXPECT_EQ(rig.count(picture_index_table::name), 13);
    EXPECT_EQ(rig.column(picture_index_table::name, picture_index_table::word), QStringList(13, "ipad2"));
}

TEST_F(IngestionTest, AnIndexedWordFetchesAndIndexesNothing)
{
    // One index row for ipad2 is enough for start() to report the word as indexed.
    rig.db->exec("insert into tpb (word, tpid, bh) values ('ipad2', 'P1', '1')");
    EXPECT_TRUE(start("ipad2").word_indexed);
    read(result_page(offers(5)));
    EXPECT_EQ(rig.stored_results().record_count(), 5);
    EXPECT_TRUE(ingestion.first_thumbnails().isEmpty());
    EXPECT_EQ(server.total_hits(), 0);
    // The index still holds only the row inserted above: an indexed word adds none and hands on no
    // thumbnail.
    EXPECT_EQ(rig.count(picture_index_table::name), 1);
    EXPECT_FALSE(rig.cache.has_thumb("P1"));
}

// A thumbnail already cached for P1 is counted present and not requested. P2 is fetched and
// written, and P1's cached bytes stay as they were.
TEST_F(IngestionTest, ACachedThumbnailIsNotFetchedAgain)
{
    start("w");
    QFile cached(*rig.cache.thumb_path("P1"));
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.write(picture_bytes("cached"));
    cached.close();
    read(result_page(offers(2)));
    const ThumbnailFetcher::Counts counts = fetch_handed_thumbnails();
    EXPECT_EQ(counts.present, 1);
    EXPECT_EQ(counts.written, 1);
    EXPECT_EQ(server.hits("/pic/P1.jpg"), 0);
    EXPECT_EQ(server.hits("/pic/P2.jpg"), 1);
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), picture_bytes("cached"));
}

// Row 1 points at a missing file, row 2 at /moved.jpg, row 3 has no address and row 4 a malformed
// one. These four failures leave no thumbnail, and the rows are still stored, indexed and counted
// in the status. Row 6 is fetched as usual.
TEST_F(IngestionTest, AThumbnailThatCannotBeFetchedIsLeftMissingAndTheOthersAreFetched)
{
    start("w");
    QVector<OfferCells> rows = offers(6);
    rows[0].thumbnail_url = server.url("/missing.jpg");
    rows[1].thumbnail_url = server.url("/moved.jpg");
    rows[2].thumbnail_url = "";
    rows[3].thumbnail_url = "http://[bad/x.jpg";
    rows[4].product_code = "a/b";    // names no file: nothing is fetched for it
    read(result_page(rows));
    EXPECT_EQ(rig.stored_results().record_count(), 6);
    EXPECT_EQ(rig.count(picture_index_table::name), 6);
    EXPECT_EQ(fetch_handed_thumbnails().failed, 4);
    for (const char* product_code : {"P1", "P2", "P3", "P4"})
        EXPECT_FALSE(rig.cache.has_thumb(product_code)) << product_code;
    EXPECT_EQ(server.hits("/pic/moved.jpg"), 0);
    EXPECT_EQ(server.hits("/pic/P5.jpg"), 0);
    EXPECT_TRUE(rig.cache.has_thumb("P6"));
    EXPECT_EQ(rig.ui.status(), QStringLiteral("本次搜索结果有: 6 条记录"));
}

// The rows and a new word's index rows go in as one transaction. When one insert fails, read()
// throws, and cxnr, the picture index and the handed thumbnails are all left empty.
TEST_F(IngestionTest, AFailureInTheMiddleOfAPageStoresNoneOfItsRows)
{
    start("w");
    // The engine refuses the third row, as a full disk or a broken file would.
    rig.db->exec("create trigger refuse_p3 before insert on cxnr when new.cph = 'P3'"
                 " begin select raise(abort, 'refused'); end");
    // The refusal comes at the third insert, and the two rows before it are undone too.
    EXPECT_ANY_THROW(read(result_page(offers(5, false))));
    EXPECT_EQ(rig.count(results_table::name), 0);
    EXPECT_EQ(rig.stored_results().record_count(), 0);
    EXPECT_EQ(rig.count(picture_index_table::name), 0);
    EXPECT_TRUE(ingestion.first_thumbnails().isEmpty());
    // The word was counted before the rows, as for any page; the panel stays up, as
    // after any failure while reading.
    EXPECT_EQ(rig.column(word_table::name, word_table::word), QStringList{"w"});
    EXPECT_TRUE(rig.ui.panel_visible());
    // The next page is read whole.
    rig.db->exec("drop trigger refuse_p3");
    start("w");
    read(result_page(offers(5, false)));
    EXPECT_EQ(rig.count(results_table::name), 5);
}

// A page that yields no rows, and whether the server sent it.
struct NoRowsCase {
    const char* name;
    QString page;
    bool from_server;
};

class NoRows : public IngestionTest, public ::testing::WithParamInterface<NoRowsCase> {};

// Any such page still counts the word. It stores nothing, reports zero with the network notice,
// moves the bar straight to 100 and hides the panel.
TEST_P(NoRows, ReportZeroAndWarnAboutTheNetwork)
{
    start("ipod");
    read(GetParam().page, GetParam().from_server);
    EXPECT_EQ(rig.stored_results().record_count(), 0);
    EXPECT_EQ(rig.count(results_table::name), 0);
    EXPECT_EQ(rig.ui.status(), QStringLiteral("本次搜索结果有: 0 条记录"));
    EXPECT_EQ(rig.ui.notices(), QStringList{kNetworkMessage});
    EXPECT_EQ(rig.ui.update_positions(), QVector<int>{100});
    EXPECT_FALSE(rig.ui.panel_visible());
    // The word is counted whatever the page held.
    EXPECT_EQ(rig.column(word_table::name, word_table::word), QStringList{"ipod"});
}

// NoRowStart has two empty cells but no bare <TR> line. RowTagWithAttributes opens with <TR
// class="x">, which is not read as a row start. OwnErrorPage and Empty are pages the loader made
// itself.
INSTANTIATE_TEST_SUITE_P(
    Table, NoRows,
    ::testing::Values(
        // one empty-cell line is not enough
        NoRowsCase{"OneEmptyCell", result_page({OfferCells{}}, false), true},
        NoRowsCase{"NoRowStart", page_of({"<P>没有结果</P>", "<TD></TD>", "<TD></TD>"}), true},
        NoRowsCase{"RowTagWithAttributes",
                   page_of({"<TR class=\"x\">", "<TD>1</TD>", "<TD></TD>", "<TD></TD>"}), true},
        NoRowsCase{"OwnErrorPage", page_of({"<H1>无法访问此页</H1>", "<P>Connection refused</P>"}), false},
        NoRowsCase{"Empty", QString(), false}),
    CaseName());

TEST_F(IngestionTest, APageReadAsResultsNeverGivesTheAccount)
{
    // Only the account page (its own holder, its own reader) gives the account; a body line
    // of a result page is no name, however much it looks like one. Read as a search, the
    // page holds no rows and says so.
    const QString no_connection = QStringLiteral("可能当前网络没有连接，请检查连通后再次搜索。");
    const struct {
        const char* name;
        QString page;
        bool from_server;
    } cases[] = {
        {"a body line like a name", "<HTML><HEAD></HEAD>\r\n<BODY>  hh20130101 \r\n</BODY></HTML>\r\n", true},
        {"the holder's own error page", "<HTML><HEAD></HEAD>\r\n<BODY>Connection refused\r\n</BODY></HTML>\r\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.ui.clear();
        // A default request has an empty word, and that word is counted like any other.
        request = SearchRequest{};
        read(c.page, c.from_server);
        EXPECT_TRUE(rig.session.acct_user.isEmpty());
        // Both cases count the same empty word, so it stays as one row.
        EXPECT_EQ(rig.column(word_table::name, word_table::word), QStringList{""});
        EXPECT_EQ(rig.count(results_table::name), 0);
        EXPECT_EQ(rig.ui.status(), QStringLiteral("本次搜索结果有: 0 条记录"));
        EXPECT_EQ(rig.ui.notices(), QStringList{no_connection});
        EXPECT_FALSE(rig.ui.panel_visible());
    }
}

// Three searches of a'b leave one word row counted 2, and one search of a'bc leaves 0. The count
// rises with each search after the first, and the quote is stored as typed.
TEST_F(IngestionTest, AWordSearchedThreeTimesHasOneRowCountedTwice)
{
    for (int i = 0; i < 3; ++i) {
        start("a'b");
        read(result_page(offers(1, false)));
    }
    start("a'bc");
    read(result_page(offers(1, false)));
    EXPECT_EQ(rig.column(word_table::name, word_table::word), (QStringList{"a'b", "a'bc"}));
    EXPECT_EQ(rig.column(word_table::name, word_table::count), (QStringList{"2", "0"}));
    // Only the first search of a word adds index rows.
    EXPECT_EQ(rig.count(picture_index_table::name), 2);
}

} // namespace
