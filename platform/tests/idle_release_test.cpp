#include "platform/idle_release.h"

#include "testing/test_support.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Counts where it was freed; a default one (as a list makes when it grows) counts nothing.
struct Freed {
    int count = 0;
    std::vector<std::thread::id> threads;
};

class Noted {
public:
    Noted() = default;
    explicit Noted(Freed* freed) : freed_(freed) {}
    ~Noted()
    {
        if (!freed_)
            return;
        ++freed_->count;
        freed_->threads.push_back(std::this_thread::get_id());
    }
    Noted(const Noted&) = default;
    Noted& operator=(const Noted&) = default;

private:
    Freed* freed_ = nullptr;
};

QList<Noted> noted(Freed& freed, int n)
{
    QList<Noted> values;
    values.reserve(n);
    for (int i = 0; i < n; ++i)
        values.emplace_back(&freed);
    return values;
}

TEST(IdleRelease, FreesAListOnThisThreadASliceAtATimeWhileTheLoopTurns)
{
    constexpr int kValues = 300;
    Freed freed;
    hh::release_when_idle(noted(freed, kValues));
    // Nothing is freed by the call itself, and one turn of the loop frees only a slice.
    EXPECT_EQ(freed.count, 0);
    QCoreApplication::processEvents();
    EXPECT_GT(freed.count, 0);
    EXPECT_LT(freed.count, kValues);

    ASSERT_TRUE(hh::testing::wait_until([&] { return freed.count == kValues; }, 5000));
    for (std::thread::id id : freed.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(IdleRelease, ListStillSharedIsOnlyLetGoAndTheRestCanBeFreedAtOnce)
{
    Freed kept_freed;
    const QList<Noted> kept = noted(kept_freed, 100);
    QList<Noted> copy = kept;
    hh::release_when_idle(std::move(copy));
    Freed freed;
    hh::release_when_idle(noted(freed, 200));

    hh::release_idle_now();
    EXPECT_EQ(freed.count, 200);
    // The other owner's values are untouched: it frees them itself.
    EXPECT_EQ(kept_freed.count, 0);
    EXPECT_EQ(kept.size(), 100);
}

} // namespace
