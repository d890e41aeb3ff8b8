#include "favourites/hidden_page.h"

#include "platform/http_client.h"
#include "platform/page_holder.h"
#include "platform/page_text.h"
#include "testing/case_name.h"
#include "testing/service_pages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace hh;

namespace {

// Stands in for the main window: holds the run-wide flag and the newest hidden page.
class FakeHost : public HiddenPageHost {
public:
    ViewMode view_mode() const override { return view; }
    bool page_recognised() const override { return recognised; }
    void set_page_recognised(bool r) override { recognised = r; }
    void read_version_page(HiddenPage&, bool) override { ++version_reads; }
    bool run_listing(HiddenPage&, bool from_server) override
    {
        ++listing_reads;
        last_from_server = from_server;
        return listing_answer;
    }
    void close_newest_hidden_page() override
    {
        if (newest)
            newest->close();
    }

    HiddenPage* make(QObject* owner)
    {
        newest = new HiddenPage(*this, HttpOptions{}, owner);
        return newest;
    }

    ViewMode view = ViewMode::Favourites;
    bool recognised = false;
    bool listing_answer = true;
    int version_reads = 0;
    int listing_reads = 0;
    bool last_from_server = true;
    QPointer<HiddenPage> newest;
};

void run_deferred_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct CloseCase {
    const char* name;
    ViewMode view;
    bool listing_answer;
    bool was_recognised;   // the flag as an earlier page left it
    int version_reads;
    int listing_reads;
    bool destroyed;
};

class CloseRule : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseRule, DestroyedOnlyWhenThePageWasRecognised)
{
    const CloseCase& c = GetParam();
    QObject owner;
    FakeHost host;
    host.view = c.view;
    host.listing_answer = c.listing_answer;
    host.recognised = c.was_recognised;
    QPointer<HiddenPage> form = host.make(&owner);
    form->on_page_complete(true);
    EXPECT_EQ(host.version_reads, c.version_reads);
    EXPECT_EQ(host.listing_reads, c.listing_reads);
    EXPECT_EQ(host.recognised, c.destroyed);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->closed());
    run_deferred_deletes();
    EXPECT_EQ(form.isNull(), c.destroyed);
    EXPECT_EQ(owner.findChildren<HiddenPage*>().size(), c.destroyed ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Table, CloseRule,
                         ::testing::Values(CloseCase{"Favourites", ViewMode::Favourites, true, false, 0, 1, true},
                                           CloseCase{"PriceDrops", ViewMode::PriceDrops, true, false, 0, 1, true},
                                           CloseCase{"NotRecognised", ViewMode::PriceDrops, false, true, 0, 1, false},
                                           // the version page clears the flag and never sets it
                                           CloseCase{"VersionPage", ViewMode::Search, true, true, 1, 0, false},
                                           CloseCase{"NoView", ViewMode::NotShown, true, true, 0, 0, false}),
                         hh::testing::CaseName());

TEST(HiddenPage, AnOlderPagesCompletionClosesTheNewest)
{
    QObject owner;
    FakeHost host;
    QPointer<HiddenPage> older = host.make(&owner);
    QPointer<HiddenPage> newer = host.make(&owner);
    older->on_page_complete(true);
    run_deferred_deletes();
    EXPECT_TRUE(older);
    EXPECT_FALSE(older->closed());
    EXPECT_TRUE(newer.isNull());
    EXPECT_TRUE(host.newest.isNull());
    // With the newest gone, a later page closes nothing and the older one stays.
    older->on_page_complete(true);
    run_deferred_deletes();
    EXPECT_TRUE(older);
}

TEST(HiddenPage, KeptPagesEndWithTheirOwner)
{
    FakeHost host;
    host.listing_answer = false;
    auto owner = std::make_unique<QObject>();
    QPointer<HiddenPage> a = host.make(owner.get());
    a->on_page_complete(true);
    QPointer<HiddenPage> b = host.make(owner.get());
    b->on_page_complete(true);
    EXPECT_TRUE(a && b);
    owner.reset();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

TEST(HiddenPage, ItsLoadersCompletionRunsTheHandler)
{
    QObject owner;
    FakeHost host;
    host.listing_answer = false;
    QPointer<HiddenPage> form = host.make(&owner);
    QSignalSpy complete(&form->loader(), &PageHolder::document_complete);
    // Nothing listens there: the holder completes with its own error page.
    form->loader().navigate(hh::testing::kDeadPicture.toUtf8());
    ASSERT_TRUE(complete.wait(20000));
    EXPECT_EQ(host.listing_reads, 1);
    EXPECT_FALSE(host.last_from_server);
    EXPECT_TRUE(form->closed());
    EXPECT_FALSE(form->text().empty());
}

} // namespace
