/*
 * Runs kClients threads against one shared stop flag and merges what they timed. hammer asks
 * make_worker for one worker per thread, loops each worker until stop is set, then sums the
 * failures and takes the median and 99th percentile over every thread's latencies. hammer_for sets
 * that flag from a timer thread after the given seconds.
 */
#pragma once
// Many clients at once, each repeating one request until told to stop, and what their
// waits were.
#include "bench_util.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace hh::bench {

inline constexpr int kClients = 50;

struct Load {
    long requests = 0;
    long failures = 0;
    double seconds = 0;
    double p50_ms = 0;
    double p99_ms = 0;
    double rate() const { return seconds > 0 ? double(requests) / seconds : 0; }
};

// kClients threads, each doing what its worker says until `stop` is set; a worker
// returns false for a failed request.
inline Load hammer(const std::function<std::function<bool()>(int)>& make_worker, const std::atomic_bool& stop)
{
    std::vector<std::vector<double>> latencies(kClients);
    std::vector<long> failures(kClients, 0);
    // Taken before any thread exists, so seconds also counts thread start-up and make_worker.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            auto worker = make_worker(t);
            // Checked only between requests: a request under way when stop is set still completes
            // and is counted.
            while (!stop.load()) {
                const auto begin = std::chrono::steady_clock::now();
                if (!worker())
                    ++failures[size_t(t)];
                // Failed requests are timed and kept too, so requests counts failures as well.
                latencies[size_t(t)].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    Load load;
    load.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> all;
    for (int t = 0; t < kClients; ++t) {
        all.insert(all.end(), latencies[size_t(t)].begin(), latencies[size_t(t)].end());
        load.failures += failures[size_t(t)];
    }
    load.requests = long(all.size());
    load.p50_ms = percentile(all, 0.50);
    load.p99_ms = percentile(all, 0.99);
    return load;
}

inline Load hammer_for(double seconds, const std::function<std::function<bool()>(int)>& make_worker)
{
    std::atomic_bool stop{false};
    std::thread timer([&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        stop = true;
    });
    // Returns only after the last requests finish, so seconds may exceed the timer's span.
    const Load load = hammer(make_worker, stop);
    timer.join();
    return load;
}

} // namespace hh::bench
