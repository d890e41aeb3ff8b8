#pragma once
// One thread that runs the newest request only. post() returns at once; a request posted
// while another runs supersedes it: the running one is told to cancel (its transfer stops
// at the next progress tick) and its answer should not be reported, and a request still
// waiting is replaced. The thread starts with the first request, so an owner that is never
// asked costs no thread. The owner keeps its own token to drop an answer that was already
// queued back when a newer request came.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace hh {

class LatestRequestWorker {
public:
    // Runs on the worker thread. It reads cancel_flag() for its transfer and asks
    // superseded() before it reports, and reports by a queued call of its own.
    using Job = std::function<void()>;

    LatestRequestWorker() = default;
    // Cancels the request in progress and waits for the thread.
    ~LatestRequestWorker();
    LatestRequestWorker(const LatestRequestWorker&) = delete;
    LatestRequestWorker& operator=(const LatestRequestWorker&) = delete;

    void post(Job job);
    // Aborts the transfer in progress without a new request.
    void cancel();

    // For the running job: set when it should stop its transfer.
    const std::atomic_bool* cancel_flag() const { return &cancel_; }
    // For the running job: whether a newer request came or the worker is stopping, so its
    // answer is not wanted.
    bool superseded() const;

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    Job next_;
    std::atomic_bool cancel_{false};
    std::thread thread_;
};

} // namespace hh
