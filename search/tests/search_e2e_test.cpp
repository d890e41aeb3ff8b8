// A search against the bundled service: the account page, two searches of a hot
// keyword and a favourite added in between, read through a page holder.
#include "platform/page_holder.h"
#include "search/ratings.h"
#include "search/result_ingestion.h"
#include "search/tests/start_search.h"
#include "search/thumb_fetcher.h"
#include "settings/service_address.h"
#include "store/picture_index_table.h"
#include "store/results_table.h"
#include "store/word_table.h"
#include "testing/client_rig.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace hh;
using namespace hh::testing;

namespace {

namespace field = results_table;

class SearchEndToEnd : public ::testing::Test {
protected:
    SearchEndToEnd()
        : ingestion(rig.session, rig.ui, *rig.db, *rig.results, *rig.settings_row)
    {
        search_loader.text().clear();
    }

    // Navigates the holder and reads the completed page as the window does.
    void load_and_read(const QByteArray& url)
    {
        QSignalSpy complete(&search_loader, &PageHolder::document_complete);
        search_loader.navigate(url);
        ASSERT_TRUE(complete.wait(30000)) << url.toStdString();
        const bool from_server = complete.takeFirst().at(0).toBool();
        ASSERT_TRUE(from_server) << search_loader.text().text().toStdString();
        rig.ui.clear();
        ingestion.read(search_loader.text(), from_server, request);
    }

    QByteArray search_url(const QString& word)
    {
        return address::list_all(service.host(), word, rig.session.acct_user, rig.session.acct_pass);
    }

    ClientRig rig;
    ServiceProcess service;
    PageHolder search_loader;
    ResultIngestion ingestion;
    SearchRequest request;   // of the last search started
};

TEST_F(SearchEndToEnd, AccountThenSearchFillsTheResultTable)
{
    rig.session.aff_pid = "mm_11_22_33";
    rig.session.aff_union = "4455";

    // First start: the account page gives the account.
    {
        QSignalSpy complete(&search_loader, &PageHolder::document_complete);
        search_loader.navigate(address::random_user(service.host()));
        ASSERT_TRUE(complete.wait(30000));
        ASSERT_TRUE(rig.settings_row->read_account_page(search_loader.text(), complete.takeFirst().at(0).toBool()));
    }
    ASSERT_FALSE(rig.session.acct_user.isEmpty());

    const QString word = QStringLiteral("iphone5");
    request = start_search(rig, word);
    EXPECT_FALSE(request.word_indexed);
    load_and_read(search_url(word));
    const int n = rig.stored_results().record_count();
    ASSERT_GT(n, 0);
    EXPECT_EQ(rig.ui.status(), QStringLiteral("本次搜索结果有: %1 条记录").arg(n));
    EXPECT_TRUE(rig.ui.notices().isEmpty());
    EXPECT_EQ(rig.count(picture_index_table::name), n);

    for (int r = 0; r < n; ++r) {
        auto f = [&](QLatin1String name) { return rig.stored_results().text_at(r, name); };
        SCOPED_TRACE(f(field::product_code).toStdString());
        EXPECT_GT(rig.stored_results().value_at(r, field::offer_number).toLongLong(), 0);
        EXPECT_FALSE(f(field::product_name).isEmpty());
        ASSERT_FALSE(f(field::popularity).isEmpty());
        const qint64 popularity = f(field::popularity).toLongLong();
        EXPECT_EQ(f(field::star_rating), star_rating(popularity, f(field::merchant), f(field::product_name)));
        EXPECT_EQ(f(field::trust_label), trust_label(popularity, f(field::merchant), f(field::product_name)));
        EXPECT_TRUE(f(field::star_rating).startsWith(QStringLiteral("★★")));
        // The service's identifiers were replaced by the client's and the rest kept.
        EXPECT_TRUE(f(field::product_link).contains("=mm_11_22_33&")) << f(field::product_link).toStdString();
        EXPECT_TRUE(f(field::product_link).contains("unionId=4455&")) << f(field::product_link).toStdString();
        EXPECT_FALSE(f(field::product_link).contains("&amp;"));
        EXPECT_EQ(f(field::favourite_state), QStringLiteral("点击收藏"));
        EXPECT_EQ(f(field::comparison_text), QStringLiteral("精准比价"));
    }

    // The reading fetched no thumbnail; the fetcher brings the first twelve first, then
    // the rest, as the window starts it.
    {
        QVector<ThumbJob> jobs = ingestion.first_thumbnails();
        EXPECT_EQ(jobs.size(), std::min(n, 12));
        if (n > 12)
            jobs += thumb_jobs_cheapest_first(ingestion.rows());
        FetcherPool pool;
        ThumbnailFetcher& fetcher = pool.start(jobs, picture_http_options(5, 10), rig.cache);
        ASSERT_TRUE(fetcher.wait(std::chrono::seconds(60)));
        EXPECT_EQ(fetcher.counts().failed, 0) << fetcher.last_error().toStdString();
        EXPECT_EQ(fetcher.counts().written, n);
    }
    for (int r = 0; r < n; ++r) {
        QFile thumb(*rig.cache.thumb_path(rig.stored_results().text_at(r, field::product_code)));
        ASSERT_TRUE(thumb.open(QIODevice::ReadOnly)) << r;
        EXPECT_TRUE(thumb.read(2) == QByteArray("\xFF\xD8", 2)) << r;
    }

    // A favourite added on the service shows as one on the next search of the word.
    const QString offer_number = rig.stored_results().text_at(0, field::offer_number);
    const QString product_code = rig.stored_results().text_at(0, field::product_code);
    HttpClient client;
    EXPECT_TRUE(
        client.get(address::add_favourite(service.host(), rig.session.acct_user, rig.session.acct_pass, offer_number))
            .ok);
    request = start_search(rig, word);
    EXPECT_TRUE(request.word_indexed);
    load_and_read(search_url(word));
    ASSERT_EQ(rig.stored_results().record_count(), n);
    const StoredRows stored = rig.stored_results();
    const int row = stored.find(field::product_code, product_code);
    ASSERT_GE(row, 0);
    EXPECT_EQ(stored.text_at(row, field::favourite_state), QStringLiteral("已收藏"));
    EXPECT_EQ(rig.count(picture_index_table::name), n);
    // The account page is not a result page, so it counts no word.
    EXPECT_EQ(rig.column(word_table::name, word_table::count), (QStringList{"1"}));
}

} // namespace
