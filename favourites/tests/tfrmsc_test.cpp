/*
 * Tests Tfrmsc's page-completion and close rules against FakeHost, which counts which reader ran,
 * holds the recognised flag and keeps the newest window in a QPointer. Each test makes windows
 * under a QObject owner and calls WebBrowser1DocumentComplete, either directly or through a real
 * navigation. It then flushes deferred deletes so that deleteLater has taken effect before
 * checking which windows survive. A recognised listing page gets the newest window deleted; any
 * other page leaves it closed but alive as a child of its owner.
 */
#include "favourites/tfrmsc.h"

#include "platform/http_client.h"
#include "platform/page_holder.h"
#include "search/tests/test_util.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace hh;

namespace {

// Stands in for the main window: holds the run-wide flag and the newest window.
class FakeHost : public TfrmscHost {
public:
    ViewMode view_mode() const override { return view; }
    bool page_recognised() const override { return recognised; }
    void set_page_recognised(bool r) override { recognised = r; }
    void read_version_page(Tfrmsc&, bool) override { ++version_reads; }
    // Counts the call and records from_server; the returned listing_answer lets a test choose
    // whether the page counts as recognised.
    bool run_listing(Tfrmsc&, bool from_server) override
    {
        ++listing_reads;
        last_from_server = from_server;
        return listing_answer;
    }
    // Reaches only the window made last by make; once that one is deleted the QPointer is null and
    // nothing is closed.
    void close_frmsc() override
    {
        if (frmsc)
            frmsc->FormClose();
    }

    // Each call replaces frmsc, so an earlier window is no longer the one close_frmsc closes.
    Tfrmsc* make(QObject* owner)
    {
        frmsc = new Tfrmsc(*this, HttpOptions{}, owner);
        return frmsc;
    }

    ViewMode view = ViewMode::Favourites;
    bool recognised = false;
    bool listing_answer = true;
    int version_reads = 0;
    int listing_reads = 0;
    bool last_from_server = true;
    QPointer<Tfrmsc> frmsc;
};

// deleteLater only posts a DeferredDelete event; with no running event loop the tests deliver it
// here so the deletion can be observed.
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

// Example NotRecognised: the flag starts true, the handler clears it, run_listing answers false,
// so FormClose sees false, the window stays and the owner still has one child.
TEST_P(CloseRule, DestroyedOnlyWhenThePageWasRecognised)
{
    const CloseCase& c = GetParam();
    QObject owner;
    FakeHost host;
    host.view = c.view;
    host.listing_answer = c.listing_answer;
    host.recognised = c.was_recognised;
    QPointer<Tfrmsc> form = host.make(&owner);
    form->WebBrowser1DocumentComplete(true);
    EXPECT_EQ(host.version_reads, c.version_reads);
    EXPECT_EQ(host.listing_reads, c.listing_reads);
    // The handler sets the flag only from run_listing's answer, so it matches whether deletion is
    // expected.
    EXPECT_EQ(host.recognised, c.destroyed);
    // The window is marked closed but still exists until the deferred deletes run.
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->closed());
    run_deferred_deletes();
    EXPECT_EQ(form.isNull(), c.destroyed);
    EXPECT_EQ(owner.findChildren<Tfrmsc*>().size(), c.destroyed ? 0 : 1);
}

// In VersionPage the flag starts true, but the handler clears it before reading, so the window is
// kept despite the earlier recognised page.
INSTANTIATE_TEST_SUITE_P(Table, CloseRule,
                         ::testing::Values(CloseCase{"Favourites", ViewMode::Favourites, true, false, 0, 1, true},
                                           CloseCase{"PriceDrops", ViewMode::PriceDrops, true, false, 0, 1, true},
                                           CloseCase{"NotRecognised", ViewMode::PriceDrops, false, true, 0, 1, false},
                                           // the version page clears the flag and never sets it
                                           CloseCase{"VersionPage", ViewMode::Search, true, true, 1, 0, false},
                                           CloseCase{"NoView", ViewMode::NotShown, true, true, 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The older window's page closes the newer one, because close_frmsc targets host.frmsc, the last
// made; the older one is never closed.
TEST(Tfrmsc, AnOlderWindowsPageClosesTheNewest)
{
    QObject owner;
    FakeHost host;
    QPointer<Tfrmsc> older = host.make(&owner);
    QPointer<Tfrmsc> newer = host.make(&owner);
    older->WebBrowser1DocumentComplete(true);
    run_deferred_deletes();
    EXPECT_TRUE(older);
    EXPECT_FALSE(older->closed());
    EXPECT_TRUE(newer.isNull());
    EXPECT_TRUE(host.frmsc.isNull());
    // With the newest gone, a later page closes nothing and the older one stays.
    older->WebBrowser1DocumentComplete(true);
    run_deferred_deletes();
    EXPECT_TRUE(older);
}

// With listing_answer false neither window is deleted; both are freed only through QObject parent
// ownership when the owner is reset.
TEST(Tfrmsc, KeptWindowsEndWithTheirOwner)
{
    FakeHost host;
    host.listing_answer = false;
    auto owner = std::make_unique<QObject>();
    QPointer<Tfrmsc> a = host.make(owner.get());
    a->WebBrowser1DocumentComplete(true);
    QPointer<Tfrmsc> b = host.make(owner.get());
    b->WebBrowser1DocumentComplete(true);
    EXPECT_TRUE(a && b);
    owner.reset();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

// Goes through the real document_complete connection; the holder's own error page arrives with
// from_server false and leaves text in Memo1.
TEST(Tfrmsc, ItsBrowserCompletionRunsTheHandler)
{
    QObject owner;
    FakeHost host;
    host.listing_answer = false;
    QPointer<Tfrmsc> form = host.make(&owner);
    QSignalSpy complete(form->WebBrowser1, &PageHolder::document_complete);
    // Nothing listens there: the holder completes with its own error page.
    form->WebBrowser1->navigate(hh::testing::kDeadPicture.toUtf8());
    ASSERT_TRUE(complete.wait(20000));
    EXPECT_EQ(host.listing_reads, 1);
    EXPECT_FALSE(host.last_from_server);
    EXPECT_TRUE(form->closed());
    EXPECT_FALSE(form->Memo1().empty());
}

} // namespace
