// A favourites listing against the bundled service: an account, one favourite added
// from a search, then the favourites page read through a page holder.
#include "favourites/listing.h"

#include "platform/page_capture.h"
#include "platform/page_holder.h"
#include "settings/service_address.h"
#include "search/tests/test_util.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace hh;
using namespace hh::testing;

namespace {

TEST(ListingEndToEnd, AFavouriteAddedFromASearchIsListedWithItsThumbnail)
{
    ClientRig rig;
    ServiceProcess service;
    rig.session.aff_pid = "mm_5_6_7";
    rig.session.aff_union = "8899";
    rig.session.view_mode = ViewMode::Favourites;
    Listing listing(rig.session, rig.ui, *rig.ADOQuery3, *rig.qry3, *rig.settings_row, *rig.IdHTTP, rig.cache);
    PageHolder WebBrowser1;
    auto load = [&](const QByteArray& url) {
        QSignalSpy complete(&WebBrowser1, &PageHolder::document_complete);
        WebBrowser1.navigate(url);
        EXPECT_TRUE(complete.wait(30000));
        return !complete.isEmpty() && complete.takeFirst().at(0).toBool();
    };

    // The account page completes in the list view: the first pass stores the account.
    rig.session.account_pending = true;
    listing.begin(false);
    listing.read(WebBrowser1.text(), load(address::random_user(service.host())), false);
    ASSERT_FALSE(rig.session.acct_user.isEmpty());
    rig.session.account_pending = false;

    // One offer of a search becomes a favourite.
    HttpClient http;
    PageText result;
    const HttpResponse page = http.get(address::list_all(service.host(), "ipod", {}, {}));
    ASSERT_TRUE(page.ok);
    result.set_text(capture_page(page.body, page.content_type));
    QString bh, cph;
    for (int L = 0; L < result.line_count() && bh.isEmpty(); ++L) {
        if (result.page_line(L).contains("<TR>")) {
            bh = cell_value(result.page_line(L + 1));
            cph = cell_value(result.page_line(L + 2));
        }
    }
    ASSERT_FALSE(bh.isEmpty());
    ASSERT_TRUE(http.get(address::add_favourite(service.host(), rig.session.acct_user, rig.session.acct_pass, bh)).ok);

    rig.ui.clear();
    listing.begin(false);
    const bool from_server =
        load(address::my_favourites(service.host(), rig.session.acct_user, rig.session.acct_pass, false));
    ASSERT_TRUE(from_server);
    const ListingResult r = listing.read(WebBrowser1.text(), from_server, false);
    EXPECT_TRUE(r.recognised);
    EXPECT_TRUE(r.colour_columns);
    ASSERT_EQ(rig.ADOQuery3->record_count(), 1);
    EXPECT_EQ(rig.ADOQuery3->text_at(0, "cph"), cph);
    EXPECT_EQ(rig.ADOQuery3->text_at(0, "scid"), bh);
    EXPECT_EQ(rig.ADOQuery3->text_at(0, "user"), rig.session.acct_user);
    EXPECT_FALSE(rig.ADOQuery3->text_at(0, "ufid").isEmpty());
    EXPECT_FALSE(rig.ADOQuery3->value_at(0, "scjg").isNull());
    EXPECT_TRUE(rig.ADOQuery3->text_at(0, "cplj").contains("=mm_5_6_7&"));
    EXPECT_TRUE(rig.ADOQuery3->text_at(0, "cplj").contains("unionId=8899&"));
    EXPECT_TRUE(rig.cache.has_thumb(cph));
    EXPECT_EQ(listing.failed_thumbnails(), 0);
    EXPECT_EQ(rig.ui.update_positions(), (QVector<int>{60, 100}));
    EXPECT_EQ(rig.ui.status(), QStringLiteral("您收藏的商品共有: 1 条记录"));

    // The price-drop view of an unchanged favourite lists nothing and warns about nothing.
    rig.ui.clear();
    listing.begin(true);
    ASSERT_TRUE(load(address::my_favourites(service.host(), rig.session.acct_user, rig.session.acct_pass, true)));
    EXPECT_TRUE(listing.read(WebBrowser1.text(), true, true).recognised);
    EXPECT_EQ(rig.ADOQuery3->record_count(), 0);
    EXPECT_TRUE(rig.ui.notices().isEmpty());
    EXPECT_EQ(rig.ui.status(), QStringLiteral("您收藏的商品共有降价通知: 0 条记录"));
}

} // namespace
