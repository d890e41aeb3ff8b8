#pragma once
// Feeds fetched on a schedule while the service runs: each listed feed is fetched when
// the service starts and again after its interval, asking only for changes since the
// last fetch it took (a 304 changes nothing), and imported as the merchant's whole
// catalogue. One log line per fetch says what became of it.
#include "service/feed_import.h"
#include "service/feed_source.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hh {
class Clock;
}

namespace hh::service {

class Store;

struct ScheduledFeed {
    std::string merchant;
    std::string address;
    std::chrono::minutes interval{60};
    std::string encoding;  // empty: UTF-8 or as the XML declares
};

// The feeds file: one feed a line, "MERCHANT<TAB>ADDRESS<TAB>MINUTES[<TAB>ENCODING]";
// blank lines and lines starting with # are skipped. Throws std::runtime_error naming
// the line of the first mistake.
std::vector<ScheduledFeed> read_feeds_file(const std::string& path);

class FeedScheduler {
public:
    using LogSink = std::function<void(const std::string& line)>;

    // Pictures of new offers go to data_dir's picture folder (none when it is empty);
    // a fetched feed waits in data_dir for its import (in the system's temporary folder
    // when it is empty).
    FeedScheduler(Store& store, std::vector<ScheduledFeed> feeds, const Clock& clock, LogSink log,
                  FetchLimits limits = {}, std::filesystem::path data_dir = {});
    ~FeedScheduler();
    FeedScheduler(const FeedScheduler&) = delete;
    FeedScheduler& operator=(const FeedScheduler&) = delete;

    // Fetches on a thread of its own from now on; stop() (or the destructor) ends it,
    // giving up a transfer under way.
    void start();
    void stop();

    // Fetches and imports feed `index` now, on the calling thread; returns its log line.
    std::string fetch_now(size_t index);

private:
    void run();

    Store& store_;
    std::vector<ScheduledFeed> feeds_;
    std::vector<FetchValidators> validators_;
    const Clock& clock_;
    LogSink log_;
    FetchLimits limits_;
    std::filesystem::path data_dir_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic_bool cancel_{false};
    std::thread thread_;
};

} // namespace hh::service
