/*
 * Fetches each configured merchant feed on its own interval in a background thread and imports it
 * into the store. read_feeds_file parses the tab-separated feeds file into ScheduledFeed entries,
 * and FeedScheduler keeps them with one set of validators per feed for conditional fetches. run
 * handles the feeds that are due, calling fetch_now outside the mutex and logging its report, then
 * sleeps until the earliest next due time or until stop. stop sets stopping_ and cancel_, wakes
 * the thread and joins it; the destructor calls it.
 */
#include "service/feed_schedule.h"

#include "platform/clock.h"
#include "service/feed.h"
#include "service/feed_pictures.h"
#include "service/store.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace hh::service {

std::vector<ScheduledFeed> read_feeds_file(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open the feeds file " + path);
    std::vector<ScheduledFeed> feeds;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A line ending in CRLF loses the CR so its last cell is clean.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines and lines whose first non-blank character is # are skipped; number still
        // counts them for messages.
        if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#')
            continue;
        std::vector<std::string> cells;
        size_t start = 0;
        // Splits at every tab and keeps empty cells: "a\t\tb" gives three cells.
        while (true) {
            const auto tab = line.find('\t', start);
            cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        const std::string where = path + " line " + std::to_string(number) + ": ";
        if (cells.size() < 3 || cells.size() > 4)
            throw std::runtime_error(where + "wants MERCHANT, ADDRESS and MINUTES separated by tabs");
        ScheduledFeed feed;
        feed.merchant = cells[0];
        feed.address = cells[1];
        if (feed.merchant.empty() || feed.merchant.size() > 100)
            throw std::runtime_error(where + "the merchant's name must have 1 to 100 bytes");
        if (feed.address.empty())
            throw std::runtime_error(where + "no address");
        const std::string& minutes = cells[2];
        // At most 6 digits keeps stoi within int; "30" gives 30 minutes, while "0" and "1.5" are
        // refused.
        if (minutes.empty() || minutes.size() > 6 || minutes.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(minutes) < 1)
            throw std::runtime_error(where + "MINUTES must be a whole number from 1, not \"" + minutes + "\"");
        feed.interval = std::chrono::minutes(std::stoi(minutes));
        // An empty fourth cell keeps the default; UTF-8 leaves encoding empty, and GBK in either
        // case is stored as "GBK".
        if (cells.size() == 4 && !cells[3].empty()) {
            if (cells[3] != "GBK" && cells[3] != "gbk" && cells[3] != "UTF-8" && cells[3] != "utf-8")
                throw std::runtime_error(where + "the encoding is UTF-8 or GBK, not \"" + cells[3] + "\"");
            if (cells[3] == "GBK" || cells[3] == "gbk")
                feed.encoding = "GBK";
        }
        feeds.push_back(std::move(feed));
    }
    return feeds;
}

FeedScheduler::FeedScheduler(Store& store, std::vector<ScheduledFeed> feeds, const Clock& clock, LogSink log,
                             FetchLimits limits, std::filesystem::path data_dir)
    : store_(store), feeds_(std::move(feeds)), validators_(feeds_.size()), clock_(clock), log_(std::move(log)),
      limits_(limits), data_dir_(std::move(data_dir))
{
    // Fetches made with these limits are given cancel_, which stop sets.
    limits_.cancel = &cancel_;
}

FeedScheduler::~FeedScheduler()
{
    stop();
}

void FeedScheduler::start()
{
    // The thread captures this; the destructor's stop joins it before the members go away.
    thread_ = std::thread([this] { run(); });
}

void FeedScheduler::stop()
{
    {
        // stopping_ changes under the mutex so the wait predicate in run cannot miss it between
        // its check and its sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // cancel_ is set outside the lock; run holds no lock while it fetches.
    cancel_ = true;
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

std::string FeedScheduler::fetch_now(size_t index)
{
    const ScheduledFeed& feed = feeds_.at(index);
    const std::string head = "feed " + feed.merchant + " " + feed.address + ": ";
    try {
        // Without a data folder, open_feed is given the temporary folder.
        OpenedFeed fetched = open_feed(feed.address, data_dir_.empty() ? std::filesystem::temp_directory_path() : data_dir_,
                                       limits_, validators_[index]);
        // A 304 changes nothing, validators included.
        if (fetched.not_modified)
            return head + "not modified (304), nothing changed";
        FeedReading reading;
        reading.encoding = feed.encoding;
        reading.now_s = clock_.now_s();
        try {
            FeedReader parsed(std::move(fetched.bytes), reading);
            const ImportOutcome done = store_.import_feed(feed.merchant, parsed, ImportOptions{});
            // Validators are kept only after the import succeeded, so a feed whose import failed
            // is fetched in full next time.
            validators_[index] = fetched.validators;
            std::string line = head + std::to_string(done.added) + " new, " + std::to_string(done.repriced) +
                               " repriced, " + std::to_string(done.withdrawn) + " withdrawn, " +
                               std::to_string(done.returned) + " back, " + std::to_string(done.unchanged) +
                               " unchanged; " + std::to_string(parsed.problems().size()) + " of " +
                               std::to_string(parsed.entries()) + (parsed.xml() ? " items" : " lines") + " skipped";
            // Pictures are fetched only with a data folder; each failure appends its own line to
            // the report.
            if (!data_dir_.empty() && !done.pictures.empty()) {
                const int kept = fetch_pictures(data_dir_, done.pictures, PictureLimits{},
                                                [&](const std::string& failed) { line += "\n" + head + failed; });
                line += "; " + std::to_string(kept) + " of " + std::to_string(done.pictures.size()) + " pictures fetched";
            }
            for (const auto& p : parsed.problems())
                line += "\n" + head + (parsed.xml() ? "item " : "line ") + std::to_string(p.where) +
                        (p.attribute.empty() ? "" : " " + p.attribute) + ": " + p.reason + "; skipped";
            return line;
        } catch (const FeedRefused& e) {
            // The same bytes would be refused again: ask only for a changed feed next time.
            validators_[index] = fetched.validators;
            return head + "refused, nothing changed: " + e.what();
        }
    } catch (const std::exception& e) {
        return head + "failed, nothing changed: " + e.what();
    }
}

void FeedScheduler::run()
{
    using steady = std::chrono::steady_clock;
    // Every feed is due at once when the thread starts.
    std::vector<steady::time_point> due(feeds_.size(), steady::now());
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = steady::now();
        for (size_t i = 0; i < feeds_.size() && !stopping_; ++i) {
            if (due[i] > now)
                continue;
            // The lock is released during the fetch so stop can set stopping_ meanwhile.
            lock.unlock();
            const std::string line = fetch_now(i);
            if (log_)
                log_(line);
            lock.lock();
            // The next due time counts from the end of the fetch, so a slow fetch pushes it back.
            due[i] = steady::now() + feeds_[i].interval;
        }
        // With no feeds the thread only waits for stop.
        if (feeds_.empty())
            wake_.wait(lock, [this] { return stopping_; });
        else
            wake_.wait_until(lock, *std::min_element(due.begin(), due.end()), [this] { return stopping_; });
    }
}

} // namespace hh::service
