/*
 * A single worker thread takes the newest job from next_ under mutex_, clears cancel_ and runs the
 * job unlocked, so post() can replace the waiting job or cancel the running one meanwhile.
 * Stopping sets stop_, and a job still waiting then never runs.
 */
#include "latest_request_worker.h"

namespace hh {

LatestRequestWorker::~LatestRequestWorker()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        cancel_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void LatestRequestWorker::post(Job job)
{
    {
        std::lock_guard lock(mutex_);
        next_ = std::move(job);
        // Whatever is running now has been superseded.
        cancel_ = true;
    }
    wake_.notify_one();
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void LatestRequestWorker::cancel()
{
    std::lock_guard lock(mutex_);
    cancel_ = true;
}

bool LatestRequestWorker::superseded() const
{
    std::lock_guard lock(mutex_);
    return stop_ || next_;
}

void LatestRequestWorker::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || next_; });
            if (stop_)
                return;
            // Clearing cancel_ under the same lock as taking the job means a cancel meant for the
            // previous job does not abort this one.
            job = std::move(next_);
            next_ = nullptr;
            cancel_ = false;
        }
        job();
    }
}

} // namespace hh
