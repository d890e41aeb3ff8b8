/*
 * Tests thumbnail fetching: the price order of jobs, how a run sorts each job into present,
 * skipped, failed or written, that an answer which is no whole picture is never kept, the
 * first-twelve-then-snapshot hand-off after a page is read, two fetchers over the same products,
 * and ending a stalled download through the pool or the destructor. Each fixture test gets its own
 * PictureServer and ClientRig, and cached files are compared byte for byte with picture_bytes.
 */
#include "search/thumb_fetcher.h"

#include "platform/page_text.h"
#include "search/result_ingestion.h"
#include "search/tests/start_search.h"
#include "testing/case_name.h"
#include "testing/client_rig.h"
#include "testing/service_pages.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace hh;
using namespace hh::testing;

namespace {

// Returns empty bytes when the file cannot be opened, so a missing file and an empty one compare
// equal.
QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // An ASSERT failing in this void helper returns from the helper only, not from the test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class FetcherTest : public ::testing::Test {
protected:
    // Builds a job whose URL is answered with picture_bytes(product_code).
    ThumbJob pic(const QString& product_code) { return {product_code, server.url("/pic/" + product_code + ".jpg")}; }
    HttpOptions options() { return picture_http_options(2, 5); }

    // Declared first so it ends last: its clients close their connections before it stops.
    PictureServer server;
    ClientRig rig;
};

TEST(ThumbJobs, FollowThePriceOrder)
{
    // By value, not by text; rows without a price first; equal prices keep the rows' order.
    QVector<ResultRow> rows;
    // Expected trace: E has no price, so it gets -infinity and comes first; then A at 10, B and B2
    // at 20 in row order, C at 30.5, and D at 100, which text order would put before 30.5.
    for (const auto& [product_code, price] :
         {std::pair{"C", "30.5"}, {"A", "10"}, {"E", ""}, {"B", "20"}, {"D", "100"}, {"B2", "20"}}) {
        ResultRow row;
        row.product_code = product_code;
        row.thumbnail_url = QStringLiteral("http://x/%1.jpg").arg(product_code);
        row.price = price;
        rows << row;
    }
    const QVector<ThumbJob> jobs = thumb_jobs_cheapest_first(rows);
    QStringList order;
    for (const ThumbJob& j : jobs)
        order << j.product_code;
    EXPECT_EQ(order, (QStringList{"E", "A", "B", "B2", "C", "D"}));
    EXPECT_EQ(jobs[1].thumbnail_url, "http://x/A.jpg");
}

TEST_F(FetcherTest, ARunSkipsWhatItMustAndFetchesTheRest)
{
    // A whole picture already cached is not fetched again.
    write_bytes(*rig.cache.thumb_path("OLD"), picture_bytes("OLD-before"));
    // Expected tally: OLD is present (1); the four codes with a separator, a colon or ".." get no
    // path (4 skipped); GONE answers 404, EMPTY has no URL and MOVED's redirect is not followed (3
    // failed); NEW1 and NEW2 are written (2).
    const QVector<ThumbJob> jobs = {
        pic("OLD"),
        {"a/b", server.url("/pic/ab.jpg")},
        {"a\\b", server.url("/pic/ab.jpg")},
        {"c:d", server.url("/pic/cd.jpg")},
        {"..", server.url("/pic/dots.jpg")},
        {"GONE", server.url("/missing.jpg")},
        {"EMPTY", ""},
        {"MOVED", server.url("/moved.jpg")},
        pic("NEW1"),
        pic("NEW2"),
    };
    ThumbnailFetcher fetcher(jobs, options(), rig.cache);
    fetcher.run();
    EXPECT_TRUE(fetcher.finished());
    const ThumbnailFetcher::Counts c = fetcher.counts();
    EXPECT_EQ(c.present, 1);
    EXPECT_EQ(c.skipped, 4);
    EXPECT_EQ(c.failed, 3);
    EXPECT_EQ(c.written, 2);
    EXPECT_FALSE(fetcher.last_error().isEmpty());
    EXPECT_EQ(file_bytes(*rig.cache.thumb_path("OLD")), picture_bytes("OLD-before"));
    EXPECT_EQ(file_bytes(*rig.cache.thumb_path("NEW1")), picture_bytes("NEW1"));
    EXPECT_EQ(file_bytes(*rig.cache.thumb_path("NEW2")), picture_bytes("NEW2"));
    for (const char* product_code : {"GONE", "EMPTY", "MOVED"})
        EXPECT_FALSE(rig.cache.has_thumb(product_code)) << product_code;
    EXPECT_EQ(server.hits("/pic/OLD.jpg"), 0);
    EXPECT_EQ(server.hits("/pic/ab.jpg") + server.hits("/pic/cd.jpg") + server.hits("/pic/dots.jpg"), 0);
    EXPECT_EQ(server.hits("/pic/moved.jpg"), 0);
    // Only the finished pictures are in the folder: no temporary files are left.
    EXPECT_EQ(QDir(rig.cache.folder()).entryList(QDir::Files).size(), 3);
}

// An answer that is no whole picture is not stored; a stored file that is no whole
// picture is removed and fetched again.
struct NoPicture {
    const char* name;
    const char* answer_path;        // an answer with status 200 that is not stored
    QByteArray (*stored)();         // a cached file that is fetched again
};

class NoPictureTest : public FetcherTest, public ::testing::WithParamInterface<NoPicture> {};

TEST_P(NoPictureTest, IsNeverKeptAsAPicture)
{
    const NoPicture& c = GetParam();
    const QString path = *rig.cache.thumb_path("P");
    QString why;
    // The direct fetch reports Failed with a reason and leaves no file at all, not even a partial
    // one.
    EXPECT_EQ(rig.cache.fetch(*rig.http, server.url(c.answer_path), path, &why), ThumbCache::Fetch::Failed);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(QDir(rig.cache.folder()).entryList(QDir::Files).isEmpty());

    // The same through the fetcher: the row stays missing and counts as failed.
    ThumbnailFetcher fetcher({{"P", server.url(c.answer_path)}}, options(), rig.cache);
    fetcher.run();
    EXPECT_EQ(fetcher.counts().failed, 1);
    EXPECT_FALSE(rig.cache.has_thumb("P"));

    // A file cut off or stored by an older version is the next writer's to fetch again.
    write_bytes(path, c.stored());
    ThumbnailFetcher again({pic("P")}, options(), rig.cache);
    again.run();
    EXPECT_EQ(again.counts().written, 1);
    EXPECT_EQ(again.counts().present, 0);
    EXPECT_EQ(file_bytes(path), picture_bytes("P"));
    // Exactly one request: the refetch after the stored bytes were rejected.
    EXPECT_EQ(server.hits("/pic/P.jpg"), 1);
    // Now whole, it stays.
    EXPECT_EQ(rig.cache.fetch(*rig.http, server.url("/pic/P.jpg"), path), ThumbCache::Fetch::Present);
    EXPECT_EQ(server.hits("/pic/P.jpg"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NoPictureTest,
    ::testing::Values(
        NoPicture{"ErrorPage", "/error-page.jpg", [] { return QByteArray("<html><body>404</body></html>"); }},
        NoPicture{"HalfAPicture", "/half/P.jpg", [] { return picture_bytes("P").left(60); }},
        NoPicture{"Nothing", "/empty.jpg", [] { return QByteArray(); }},
        NoPicture{"MarkersOnly", "/half/Q.jpg", [] { return QByteArray("\xFF\xD8\xFF\xE0P\xFF\xD9", 7); }}),
    hh::testing::CaseName());

TEST_F(FetcherTest, TheFirstTwelveGoFirstThenEveryRowAndEachThumbnailIsFetchedOnce)
{
    ResultIngestion ingestion(rig.session, rig.ui, *rig.db, *rig.results, *rig.settings_row);
    // start_search empties the results and records whether the word was already indexed.
    const SearchRequest request = start_search(rig, "ipod");
    QVector<OfferCells> rows;
    // Prices 1 to 13 make P13 the most expensive row, so it is last in the snapshot and is not
    // among the first twelve.
    for (int i = 1; i <= 13; ++i) {
        OfferCells o;
        o.offer_number = QString::number(i);
        o.product_code = QStringLiteral("P%1").arg(i);
        o.price = QString::number(i);
        o.thumbnail_url = server.url(QStringLiteral("/pic/P%1.jpg").arg(i));
        rows << o;
    }
    PageText page;
    page.set_text(result_page(rows));
    ingestion.read(page, true, request);
    ASSERT_EQ(rig.stored_results().record_count(), 13);
    EXPECT_FALSE(rig.cache.has_thumb("P13"));

    // The first twelve go ahead of the price-ordered snapshot, as the window hands them on.
    QVector<ThumbJob> jobs = ingestion.first_thumbnails();
    ASSERT_EQ(jobs.size(), 12);
    const QVector<ThumbJob> snapshot = thumb_jobs_cheapest_first(ingestion.rows());
    ASSERT_EQ(snapshot.size(), 13);
    EXPECT_EQ(snapshot.back().product_code, "P13");
    jobs += snapshot;
    FetcherPool pool;
    ThumbnailFetcher& fetcher = pool.start(jobs, options(), rig.cache);
    ASSERT_TRUE(fetcher.wait(std::chrono::seconds(20)));
    // 25 jobs in all: the first twelve write P1 to P12, the snapshot finds those present (12), and
    // only P13 is written there, so written is 13 and each path is hit once.
    EXPECT_EQ(fetcher.counts().written, 13);
    EXPECT_EQ(fetcher.counts().present, 12);
    EXPECT_TRUE(rig.cache.has_thumb("P13"));
    for (int i = 1; i <= 13; ++i)
        EXPECT_EQ(server.hits(QStringLiteral("/pic/P%1.jpg").arg(i)), 1) << i;
    // The fetcher has finished, so reap joins it and removes it from the pool.
    pool.reap();
    EXPECT_EQ(pool.size(), 0);
}

TEST_F(FetcherTest, TwoFetchersOnTheSameProductsLeaveOneCompleteFileEach)
{
    QVector<ThumbJob> jobs;
    for (int i = 0; i < 40; ++i)
        jobs << pic(QStringLiteral("S%1").arg(i));
    FetcherPool pool;
    // Both fetchers run at once over the same 40 codes; each job must end written or present for
    // each of them, with every file whole and no other file left in the folder.
    ThumbnailFetcher& first = pool.start(jobs, options(), rig.cache);
    ThumbnailFetcher& second = pool.start(jobs, options(), rig.cache);
    ASSERT_TRUE(first.wait(std::chrono::seconds(30)));
    ASSERT_TRUE(second.wait(std::chrono::seconds(30)));
    EXPECT_EQ(first.counts().failed + second.counts().failed, 0);
    EXPECT_EQ(first.counts().written + first.counts().present, 40);
    EXPECT_EQ(second.counts().written + second.counts().present, 40);
    for (const ThumbJob& j : jobs)
        EXPECT_EQ(file_bytes(*rig.cache.thumb_path(j.product_code)), picture_bytes(j.product_code))
            << j.product_code.toStdString();
    EXPECT_EQ(QDir(rig.cache.folder()).entryList(QDir::Files).size(), 40);
}

TEST_F(FetcherTest, StopAllEndsAStalledDownloadWithinTheBound)
{
    // BEFORE is fetched, STALL blocks on the server, and AFTER must never be requested.
    QVector<ThumbJob> jobs = {pic("BEFORE"), {"STALL", server.url("/stall.jpg")}, pic("AFTER")};
    // Long time-outs: only the stop request can end the stalled transfer.
    FetcherPool pool;
    ThumbnailFetcher& fetcher = pool.start(jobs, picture_http_options(30, 60), rig.cache);
    // Waits until the stalled request has reached the server, so the stop comes during the
    // transfer.
    ASSERT_TRUE(server.gate().wait_arrivals(1));
    EXPECT_EQ(pool.running(), 1);
    EXPECT_FALSE(fetcher.finished());
    // True means the fetcher ended within 5 s despite 30 and 60 s options, since the stop flag
    // also reaches the transfer in progress; the pool is emptied either way.
    EXPECT_TRUE(pool.stop_all(std::chrono::milliseconds(5000)));
    EXPECT_EQ(pool.size(), 0);
    EXPECT_TRUE(rig.cache.has_thumb("BEFORE"));
    EXPECT_FALSE(rig.cache.has_thumb("STALL"));
    EXPECT_FALSE(rig.cache.has_thumb("AFTER"));
    EXPECT_EQ(server.hits("/pic/AFTER.jpg"), 0);
}

TEST_F(FetcherTest, AFetcherDestroyedWhileStalledIsStopped)
{
    auto fetcher = std::make_unique<ThumbnailFetcher>(
        QVector<ThumbJob>{{"STALL", server.url("/stall.jpg")}, pic("AFTER")}, picture_http_options(30, 60), rig.cache);
    fetcher->start();
    ASSERT_TRUE(server.gate().wait_arrivals(1));
    // The destructor requests a stop and waits; the fetcher must not go on to AFTER.
    fetcher.reset();
    EXPECT_EQ(server.hits("/pic/AFTER.jpg"), 0);
}

} // namespace
