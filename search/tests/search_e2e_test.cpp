// A search against the bundled service: the account page, two searches of a hot
// keyword and a favourite added in between, read through a page holder.
#include "platform/page_holder.h"
#include "search/ratings.h"
#include "search/result_ingestion.h"
#include "settings/service_address.h"
#include "search/tests/test_util.h"
#include "search/thumb_fetcher.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace hh;
using namespace hh::testing;

namespace {

class SearchEndToEnd : public ::testing::Test {
protected:
    SearchEndToEnd()
        : ingestion(rig.session, rig.ui, *rig.ADOQuery1, *rig.ADOQuery2, *rig.qry1, *rig.settings_row, *rig.IdHTTP,
                    rig.cache)
    {
        wbwebb.text().clear();
    }

    // Navigates the holder and reads the completed page as the window does.
    void load_and_read(const QByteArray& url)
    {
        QSignalSpy complete(&wbwebb, &PageHolder::document_complete);
        wbwebb.navigate(url);
        ASSERT_TRUE(complete.wait(30000)) << url.toStdString();
        const bool from_server = complete.takeFirst().at(0).toBool();
        ASSERT_TRUE(from_server) << wbwebb.text().text().toStdString();
        rig.ui.clear();
        ingestion.read(wbwebb.text(), from_server);
    }

    QByteArray search_url(const QString& word)
    {
        return address::list_all(service.host(), word, rig.session.acct_user, rig.session.acct_pass);
    }

    ClientRig rig;
    ServiceProcess service;
    PageHolder wbwebb;
    ResultIngestion ingestion;
};

TEST_F(SearchEndToEnd, AccountThenSearchFillsTheResultTable)
{
    rig.session.aff_pid = "mm_11_22_33";
    rig.session.aff_union = "4455";

    // First start: the account page is read as a result page while the account is pending.
    rig.session.account_pending = true;
    load_and_read(address::random_user(service.host()));
    ASSERT_FALSE(rig.session.acct_user.isEmpty());
    EXPECT_TRUE(rig.ui.notices().isEmpty());

    const QString word = QStringLiteral("iphone5");
    EXPECT_FALSE(rig.start_search(word));
    load_and_read(search_url(word));
    const int n = rig.ADOQuery2->record_count();
    ASSERT_GT(n, 0);
    EXPECT_EQ(rig.ui.status(), QStringLiteral("本次搜索结果有: %1 条记录").arg(n));
    EXPECT_TRUE(rig.ui.notices().isEmpty());
    EXPECT_EQ(rig.count("tpb"), n);

    for (int r = 0; r < n; ++r) {
        auto f = [&](const char* name) { return rig.ADOQuery2->text_at(r, QString::fromLatin1(name)); };
        SCOPED_TRACE(f("cph").toStdString());
        EXPECT_GT(rig.ADOQuery2->value_at(r, "bh").toLongLong(), 0);
        EXPECT_FALSE(f("cpmc").isEmpty());
        ASSERT_FALSE(f("rc").isEmpty());
        const qint64 rc = f("rc").toLongLong();
        EXPECT_EQ(f("pjjb"), get_pjjb(rc, f("sjlx"), f("cpmc")));
        EXPECT_EQ(f("zpbz"), get_zpbz(rc, f("sjlx"), f("cpmc")));
        EXPECT_TRUE(f("pjjb").startsWith(QStringLiteral("★★")));
        // The service's identifiers were replaced by the client's and the rest kept.
        EXPECT_TRUE(f("cplj").contains("=mm_11_22_33&")) << f("cplj").toStdString();
        EXPECT_TRUE(f("cplj").contains("unionId=4455&")) << f("cplj").toStdString();
        EXPECT_FALSE(f("cplj").contains("&amp;"));
        EXPECT_EQ(f("check"), QStringLiteral("点击收藏"));
        EXPECT_EQ(f("bz2"), QStringLiteral("精准比价"));
    }

    // The first twelve thumbnails came with the reading; the fetcher brings the rest.
    for (int r = 0; r < std::min(n, 12); ++r)
        EXPECT_TRUE(rig.cache.has_thumb(rig.ADOQuery2->text_at(r, "cph"))) << r;
    if (n > 12) {
        FetcherPool pool;
        TGetMM& fetcher =
            pool.start(take_snapshot(*rig.ADOQuery4), picture_http_options(5, 10), rig.cache);
        ASSERT_TRUE(fetcher.wait(std::chrono::seconds(60)));
        EXPECT_EQ(fetcher.counts().failed, 0) << fetcher.last_error().toStdString();
        EXPECT_EQ(fetcher.counts().written, n - 12);
    }
    for (int r = 0; r < n; ++r) {
        QFile thumb(*rig.cache.thumb_path(rig.ADOQuery2->text_at(r, "cph")));
        ASSERT_TRUE(thumb.open(QIODevice::ReadOnly)) << r;
        EXPECT_TRUE(thumb.read(2) == QByteArray("\xFF\xD8", 2)) << r;
    }

    // A favourite added on the service shows as one on the next search of the word.
    const QString bh = rig.ADOQuery2->text_at(0, "bh");
    const QString cph = rig.ADOQuery2->text_at(0, "cph");
    HttpClient client;
    EXPECT_TRUE(client.get(address::add_favourite(service.host(), rig.session.acct_user, rig.session.acct_pass, bh))
                    .ok);
    EXPECT_TRUE(rig.start_search(word));
    load_and_read(search_url(word));
    ASSERT_EQ(rig.ADOQuery2->record_count(), n);
    ASSERT_TRUE(rig.ADOQuery2->locate("cph", cph));
    EXPECT_EQ(rig.ADOQuery2->field_text("check"), QStringLiteral("已收藏"));
    EXPECT_EQ(rig.count("tpb"), n);
    EXPECT_EQ(rig.column("word", "count"), (QStringList{"0", "1"}));
}

} // namespace
