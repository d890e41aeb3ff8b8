/*
 * Tests HiddenPage's read-and-release cycle with pages made by a fake host whose readers count
 * version and listing reads. A completed page is read once by the reader it was made with and is
 * then released, even when the reader throws. A released page ignores further completions and goes
 * away once the deferred deletions run. Unreleased pages die with their owner, and a real load
 * through the page's loader drives the same handler.
 */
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
#include <stdexcept>

using namespace hh;

namespace {

// Stands in for the makers of hidden pages (the window reads the version page, the
// listing view the listings): counts what each is asked to read.
class FakeHost {
public:
    HiddenPage* make(HiddenPage::Kind kind, QObject* owner)
    {
        if (kind == HiddenPage::Kind::VersionPage)
            return new HiddenPage(kind, [this](HiddenPage&, bool) { ++version_reads; }, HttpOptions{}, owner);
        return new HiddenPage(kind, [this](HiddenPage&, bool from_server) {
            ++listing_reads;
            last_from_server = from_server;
            // A throwing reader shows that the scope guard in on_page_complete still releases the
            // page.
            if (listing_throws)
                throw std::runtime_error("store failed");
        }, HttpOptions{}, owner);
    }

    int version_reads = 0;
    int listing_reads = 0;
    bool listing_throws = false;
    bool last_from_server = true;
};

// Delivers the deletions that release() posted with deleteLater, so the test need not run an event
// loop.
void run_deferred_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct ReadCase {
    const char* name;
    HiddenPage::Kind kind;
    bool listing_throws;
    int version_reads;
    int listing_reads;
};

class PageKinds : public ::testing::TestWithParam<ReadCase> {};

// A page is read by the reader it was made with, and its loader is released afterwards in
// every case, the reading failing included.
TEST_P(PageKinds, ReadAsAskedAndReleased)
{
    const ReadCase& c = GetParam();
    QObject owner;
    FakeHost host;
    host.listing_throws = c.listing_throws;
    // QPointer turns null when the page is deleted, which the test checks after the deferred
    // deletions.
    QPointer<HiddenPage> page = host.make(c.kind, &owner);
    if (c.listing_throws)
        EXPECT_THROW(page->on_page_complete(true), std::runtime_error);
    else
        page->on_page_complete(true);
    EXPECT_EQ(host.version_reads, c.version_reads);
    EXPECT_EQ(host.listing_reads, c.listing_reads);
    // release only posts the deletion, so the page is still alive here and can be asked whether it
    // was released.
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->released());
    // Released pages read nothing more.
    page->on_page_complete(true);
    EXPECT_EQ(host.version_reads + host.listing_reads, c.version_reads + c.listing_reads);
    run_deferred_deletes();
    EXPECT_TRUE(page.isNull());
    EXPECT_TRUE(owner.findChildren<HiddenPage*>().isEmpty());
}

// Each version page makes one version read, both listing kinds one listing read, and a failing
// listing read still counts once.
INSTANTIATE_TEST_SUITE_P(Table, PageKinds,
                         ::testing::Values(ReadCase{"VersionPage", HiddenPage::Kind::VersionPage, false, 1, 0},
                                           ReadCase{"Favourites", HiddenPage::Kind::Favourites, false, 0, 1},
                                           ReadCase{"PriceDrops", HiddenPage::Kind::PriceDrops, false, 0, 1},
                                           ReadCase{"ReadingFails", HiddenPage::Kind::Favourites, true, 0, 1}),
                         hh::testing::CaseName());

// Pages that were never released are children of their owner, so deleting the owner deletes them
// too.
TEST(HiddenPage, KeptPagesEndWithTheirOwner)
{
    FakeHost host;
    auto owner = std::make_unique<QObject>();
    QPointer<HiddenPage> a = host.make(HiddenPage::Kind::Favourites, owner.get());
    QPointer<HiddenPage> b = host.make(HiddenPage::Kind::VersionPage, owner.get());
    owner.reset();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

TEST(HiddenPage, ItsLoadersCompletionRunsTheHandler)
{
    QObject owner;
    FakeHost host;
    QPointer<HiddenPage> page = host.make(HiddenPage::Kind::Favourites, &owner);
    QSignalSpy complete(&page->loader(), &PageHolder::document_complete);
    // Nothing listens there: the holder completes with its own error page.
    page->loader().navigate(hh::testing::kDeadPicture.toUtf8());
    ASSERT_TRUE(complete.wait(20000));
    EXPECT_EQ(host.listing_reads, 1);
    // The page came from the holder itself, not the service, so the reader was told from_server is
    // false.
    EXPECT_FALSE(host.last_from_server);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->released());
    // The holder's own error page was captured into the text before the reader ran.
    EXPECT_FALSE(page->text().empty());
}

} // namespace
