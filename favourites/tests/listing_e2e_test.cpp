// A favourites listing against the bundled service: an account, one favourite added
// from a search, then the favourites page read through a page holder.
#include "favourites/listing.h"

#include "platform/page_capture.h"
#include "platform/page_holder.h"
#include "settings/service_address.h"
#include "store/favourites_table.h"
#include "testing/client_rig.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace hh;
using namespace hh::testing;

namespace {

namespace field = favourites_table;

TEST(ListingEndToEnd, AFavouriteAddedFromASearchIsListedWithItsThumbnail)
{
    ClientRig rig;
    ServiceProcess service;
    rig.session.aff_pid = "mm_5_6_7";
    rig.session.aff_union = "8899";
    Listing listing(rig.session, rig.ui, *rig.favourites, *rig.settings_row);
    PageHolder loader;
    // Returns the bool that document_complete carried, whether the page came from the server, or
    // false when no completion came within the wait.
    auto load = [&](const QByteArray& url) {
        QSignalSpy complete(&loader, &PageHolder::document_complete);
        loader.navigate(url);
        EXPECT_TRUE(complete.wait(30000));
        return !complete.isEmpty() && complete.takeFirst().at(0).toBool();
    };

    // The account page gives the account.
    ASSERT_TRUE(rig.settings_row->read_account_page(loader.text(), load(address::random_user(service.host()))));
    ASSERT_FALSE(rig.session.acct_user.isEmpty());

    // One offer of a search becomes a favourite.
    HttpClient http;
    PageText result;
    const HttpResponse page = http.get(address::list_all(service.host(), "ipod", {}, {}));
    ASSERT_TRUE(page.ok);
    result.set_text(capture_page(page.body, page.content_type));
    QString offer_number, product_code;
    // The first line holding "<TR>" starts a row; its next two lines are read as the offer number
    // and the product code, and the loop stops once an offer number is found.
    for (int n = 0; n < result.line_count() && offer_number.isEmpty(); ++n) {
        if (result.page_line(n).contains("<TR>")) {
            offer_number = cell_value(result.page_line(n + 1));
            product_code = cell_value(result.page_line(n + 2));
        }
    }
    ASSERT_FALSE(offer_number.isEmpty());
    ASSERT_TRUE(
        http.get(address::add_favourite(service.host(), rig.session.acct_user, rig.session.acct_pass, offer_number))
            .ok);

    // Cleared so the progress positions and status checked below come from this listing alone.
    rig.ui.clear();
    listing.begin(false);
    const bool from_server =
        load(address::my_favourites(service.host(), rig.session.acct_user, rig.session.acct_pass, false));
    ASSERT_TRUE(from_server);
    const ListingResult r = listing.read(loader.text(), from_server, false);
    EXPECT_TRUE(r.recognised);
    EXPECT_TRUE(r.colour_columns);
    const QVector<FavouriteRow> stored = rig.favourites->rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(listing.rows().size(), 1);
    EXPECT_EQ(stored[0].product_code, product_code);
    EXPECT_EQ(stored[0].offer_id, offer_number);
    EXPECT_EQ(stored[0].user, rig.session.acct_user);
    EXPECT_FALSE(stored[0].favourite_id.isEmpty());
    EXPECT_FALSE(stored[0].stored_price.isEmpty());
    // The affiliate values set on the session at the start show up in the stored product link.
    EXPECT_TRUE(stored[0].product_link.contains("=mm_5_6_7&"));
    EXPECT_TRUE(stored[0].product_link.contains("unionId=8899&"));
    // The thumbnail is left to the background fetcher; the address it is given serves it.
    ASSERT_EQ(listing.thumbnails().size(), 1);
    EXPECT_EQ(listing.thumbnails()[0].product_code, product_code);
    // Fetching the listed thumbnail address into the cache's path for that product code writes a
    // file, so the address the listing kept is served.
    EXPECT_EQ(rig.cache.fetch(*rig.http, listing.thumbnails()[0].thumbnail_url, *rig.cache.thumb_path(product_code)),
              ThumbCache::Fetch::Written);
    // 60 is the one favourite's row progress: the header and the favourite make two row starts,
    // the header is skipped, so 1 * 100 / 2 + 10 = 60; the listing then ends at 100.
    EXPECT_EQ(rig.ui.update_positions(), (QVector<int>{60, 100}));
    EXPECT_EQ(rig.ui.status(), QStringLiteral("您收藏的商品共有: 1 条记录"));

    // The price-drop view of an unchanged favourite lists nothing and warns about nothing.
    rig.ui.clear();
    listing.begin(true);
    ASSERT_TRUE(load(address::my_favourites(service.host(), rig.session.acct_user, rig.session.acct_pass, true)));
    EXPECT_TRUE(listing.read(loader.text(), true, true).recognised);
    // The price-drop page was read in full, so it replaced the stored list, here with no rows, and
    // the favourite listed before is gone from the store.
    EXPECT_TRUE(rig.favourites->rows().isEmpty());
    EXPECT_TRUE(listing.rows().isEmpty());
    // A recognised page from an account the service accepts gives no refusal notice and no
    // connection warning.
    EXPECT_TRUE(rig.ui.notices().isEmpty());
    EXPECT_EQ(rig.ui.status(), QStringLiteral("您收藏的商品共有降价通知: 0 条记录"));
}

} // namespace
