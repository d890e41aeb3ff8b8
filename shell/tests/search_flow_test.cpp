#include "shell/search_flow.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace hh;

namespace {

// Records each step as it runs, in order; the old page's drop may fail.
struct Recorder {
    QStringList steps;
    bool indexed = false;
    bool drop_fails = false;

    SearchFlow flow()
    {
        return SearchFlow({
            [this](const SearchRequest& r) { steps << "ask " + r.word + " " + r.account_user; },
            [this] { steps << "cancel"; },
            [this](const QString& word) {
                steps << "drop " + word;
                if (drop_fails)
                    throw std::runtime_error("disk full");
                return indexed;
            },
            [this](const SearchRequest& r, bool from_server) {
                steps << QStringLiteral("read %1 %2 %3").arg(r.word).arg(r.word_indexed).arg(from_server);
            },
        });
    }
};

} // namespace

TEST(SearchFlow, AsksFirstThenDropsTheOldPageThenReadsThePageAsItsSearch)
{
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed);
        Recorder r;
        r.indexed = indexed;
        SearchFlow flow = r.flow();
        EXPECT_FALSE(flow.in_flight());
        ASSERT_TRUE(flow.start("ipod", "u1", "p1"));
        ASSERT_TRUE(flow.in_flight());
        EXPECT_EQ(flow.in_flight()->word, "ipod");
        EXPECT_EQ(flow.in_flight()->account_password, "p1");
        EXPECT_TRUE(flow.complete(true, true));
        EXPECT_EQ(r.steps, QStringList({"ask ipod u1", "drop ipod", QStringLiteral("read ipod %1 1").arg(indexed)}));
    }
}

TEST(SearchFlow, WhatIsNotReadOrNotSent)
{
    const struct {
        const char* name;
        QString word;
        bool drop_fails;
        bool wanted;        // the view still shows when the page completes
        bool started;
        QStringList steps;
    } cases[] = {
        // A blank word asks nothing and empties nothing.
        {"blank word", "", false, true, false, {}},
        // The old page could not be dropped: the request is called off and its page, should
        // it come, is not read.
        {"drop fails", "ipod", true, true, false, {"ask ipod u1", "drop ipod", "cancel"}},
        // The user left the results meanwhile.
        {"view left", "ipod", false, false, true, {"ask ipod u1", "drop ipod"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        r.drop_fails = c.drop_fails;
        SearchFlow flow = r.flow();
        bool started = false;
        if (c.drop_fails)
            EXPECT_THROW(started = flow.start(c.word, "u1", "p1"), std::runtime_error);
        else
            started = flow.start(c.word, "u1", "p1");
        EXPECT_EQ(started, c.started);
        EXPECT_FALSE(flow.complete(c.wanted, true));
        EXPECT_EQ(r.steps, c.steps);
    }
}

TEST(SearchFlow, ANewerSearchTakesThePlaceOfTheOneInFlight)
{
    Recorder r;
    SearchFlow flow = r.flow();
    ASSERT_TRUE(flow.start("ipod", "u1", "p1"));
    ASSERT_TRUE(flow.start("iphone5", "u1", "p1"));
    // A failed start after them leaves nothing in flight: no page is read as an older search.
    r.drop_fails = true;
    EXPECT_THROW(flow.start("nokia", "u1", "p1"), std::runtime_error);
    EXPECT_FALSE(flow.in_flight());
    EXPECT_FALSE(flow.complete(true, true));
    r.drop_fails = false;
    ASSERT_TRUE(flow.start("kindle", "u1", "p1"));
    EXPECT_TRUE(flow.complete(true, false));
    EXPECT_EQ(r.steps.last(), "read kindle 0 0");
}
