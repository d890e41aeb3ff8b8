#include "platform/background_release.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

int own_nice()
{
#ifdef __linux__
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
#else
    return 0;
#endif
}

// Notes where, in which order and at which priority it was freed.
struct Freed {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<int> nice;
};

class Noted {
public:
    Noted(Freed& freed, int number) : freed_(&freed), number_(number) {}
    Noted(Noted&& other) noexcept : freed_(std::exchange(other.freed_, nullptr)), number_(other.number_) {}
    Noted(const Noted&) = delete;
    ~Noted()
    {
        if (!freed_)
            return;
        std::lock_guard lock(freed_->mutex);
        freed_->order.push_back(number_);
        freed_->threads.push_back(std::this_thread::get_id());
        freed_->nice.push_back(own_nice());
    }

private:
    Freed* freed_;
    int number_;
};

TEST(BackgroundRelease, FreesEveryValueInOrderOffTheCallingThreadAtTheLowestPriority)
{
    const int caller_nice = own_nice();
    Freed freed;
    for (int n = 1; n <= 3; ++n)
        hh::release_in_background(Noted(freed, n));
    hh::wait_for_background_release();

    std::lock_guard lock(freed.mutex);
    EXPECT_EQ(freed.order, (std::vector<int>{1, 2, 3}));
    for (std::thread::id id : freed.threads)
        EXPECT_NE(id, std::this_thread::get_id());
#ifdef __linux__
    for (int nice : freed.nice)
        EXPECT_EQ(nice, 19);
#endif
    // Only the release thread's priority is lowered, not the program's.
    EXPECT_EQ(own_nice(), caller_nice);
}

} // namespace
