/*
 * Frees handed-over values in queue order on a single worker thread that starts with the first
 * value. release_later and wait_for_background_release share one function-local instance, so all
 * values go through the same queue. add counts handed_, run counts freed_, and wait compares the
 * two, all under one mutex and one condition variable. At static teardown the destructor sets
 * stopping_ and joins, and run returns only once the queue is empty.
 */
#include "background_release.h"
#include "thread_priority.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace hh {
namespace {

class ReleaseThread {
public:
    ~ReleaseThread()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    void add(std::shared_ptr<void> held)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(held));
            ++handed_;
            // Started with the first value, so a run that never searches costs no thread.
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
        }
        wake_.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(mutex_);
        // The target is fixed when wait is called, so values handed over while it waits do not
        // make the wait longer.
        const unsigned long long target = handed_;
        wake_.wait(lock, [&] { return freed_ >= target; });
    }

private:
    void run()
    {
        // Freeing memory never takes a core from the window or the page's fetch, yet still
        // gets done.
        lower_this_thread_priority(19);
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            std::shared_ptr<void> held = std::move(queue_.front());
            queue_.pop_front();
            // The value is destroyed with the lock released, so add and wait are not held up while
            // a large page is freed.
            lock.unlock();
            held.reset();
            lock.lock();
            ++freed_;
            wake_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<void>> queue_;
    unsigned long long handed_ = 0;
    unsigned long long freed_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

ReleaseThread& release_thread()
{
    static ReleaseThread thread;
    return thread;
}

} // namespace

namespace detail {

void release_later(std::shared_ptr<void> held)
{
    release_thread().add(std::move(held));
}

} // namespace detail

void wait_for_background_release()
{
    release_thread().wait();
}

} // namespace hh
