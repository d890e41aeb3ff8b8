/*
 * Fetches product thumbnails into a ThumbCache, on a background thread or on the caller's.
 * thumb_jobs_cheapest_first turns result rows into jobs in price order. Each ThumbnailFetcher
 * shares a State with its thread: the job snapshot, its own HttpClient, atomic counters, a stop
 * flag, and a done flag with its condition variable. FetcherPool starts fetchers, reaps finished
 * ones, and stops every fetcher within one shared deadline; a fetcher that does not end in time is
 * detached, and the shared State keeps its data alive.
 */
#include "thumb_fetcher.h"

#include "platform/thread_priority.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace hh {

QVector<ThumbJob> thumb_jobs_cheapest_first(const QVector<ResultRow>& rows)
{
    // A price is stored only when it reads as a number; an empty one sorts first, as the
    // table sorts a NULL.
    QVector<std::pair<double, int>> order;
    order.reserve(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        bool is_number = false;
        const double price = rows[r].price.toDouble(&is_number);
        order.push_back({is_number ? price : -std::numeric_limits<double>::infinity(), r});
    }
    // Only the price is compared, and the stable sort keeps equal prices in row order; two rows at
    // "20" stay in input order.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QVector<ThumbJob> jobs;
    jobs.reserve(rows.size());
    for (const auto& [price, r] : order)
        jobs.push_back({rows[r].product_code, rows[r].thumbnail_url});
    return jobs;
}

// Everything a run touches; shared with its thread so that a thread left to end on its
// own never uses anything that was released.
constexpr int kTrimEvery = 64;

struct ThumbnailFetcher::State {
    State(QVector<ThumbJob> s, const HttpOptions& options, const ThumbCache& c)
        : snapshot(std::move(s)), cache(c), http(std::make_unique<HttpClient>(options))
    {
    }

    void run()
    {
        try {
            for (const ThumbJob& job : snapshot) {
                // Checked before each job, and passed to fetch so that a transfer in progress can
                // end as well; once set, no new job starts.
                if (stop.load())
                    break;
                const auto path = cache.thumb_path(job.product_code);
                // No path means the cache rejects the code as a file name; the job counts as
                // skipped and nothing is requested.
                if (!path) {
                    ++skipped;
                    continue;
                }
                QString reason;
                switch (cache.fetch(*http, job.thumbnail_url, *path, &reason, &stop)) {
                case ThumbCache::Fetch::Present:
                    ++present;
                    break;
                case ThumbCache::Fetch::Written:
                    // The folder is kept within its bound as it grows, not only once the
                    // page is done: one page may hold thousands of pictures.
                    if (++written % kTrimEvery == 0)
                        cache.trim();
                    break;
                case ThumbCache::Fetch::Failed:
                    // Left missing: the next writer that meets the product fetches it.
                    ++failed;
                    set_error(job.product_code + QStringLiteral(": ") + reason);
                    break;
                }
            }
        } catch (const std::exception& e) {
            set_error(QString::fromUtf8(e.what()));
        }
        // The last trim runs only when something was written.
        if (written > 0)
            cache.trim();
        // done is set under the mutex before notifying, so the predicate in wait sees it.
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
    }

    void set_error(const QString& text)
    {
        std::lock_guard lock(mutex);
        // Only the latest failure's text is kept.
        error = text;
    }

    const QVector<ThumbJob> snapshot;
    const ThumbCache cache;
    const std::unique_ptr<HttpClient> http;
    std::atomic_bool stop{false};
    std::atomic_int written{0};
    std::atomic_int present{0};
    std::atomic_int failed{0};
    std::atomic_int skipped{0};
    mutable std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    QString error;
};

// Construction starts nothing; start() or run() must be called before wait can return true.
ThumbnailFetcher::ThumbnailFetcher(QVector<ThumbJob> snapshot, const HttpOptions& options, const ThumbCache& cache)
    : state_(std::make_shared<State>(std::move(snapshot), options, cache))
{
}

ThumbnailFetcher::~ThumbnailFetcher()
{
    // Stopping first lets the thread end soon; if it has not ended within destroy_wait it is
    // detached rather than blocking, and its copy of state_ keeps State alive.
    request_stop();
    if (thread_.joinable() && !wait(destroy_wait))
        detach();
}

void ThumbnailFetcher::start()
{
    // Throws while thread_ is joinable, that is, started and neither joined by wait nor detached.
    if (thread_.joinable())
        throw std::logic_error("the fetcher is already running");
    thread_ = std::thread([state = state_] {
        // Thumbnails come behind the page: a fetch, its writes and the folder's trim wait
        // for the window and the next search's page instead of sharing their cores.
        lower_this_thread_priority(10);
        state->run();
    });
}

// Runs every job on the caller's thread and returns only when done is set.
void ThumbnailFetcher::run()
{
    state_->run();
}

void ThumbnailFetcher::request_stop()
{
    state_->stop.store(true);
}

bool ThumbnailFetcher::finished() const
{
    std::lock_guard lock(state_->mutex);
    return state_->done;
}

bool ThumbnailFetcher::wait(std::chrono::milliseconds bound)
{
    bool done = false;
    {
        std::unique_lock lock(state_->mutex);
        // The predicate form returns at once when done is already set; a zero bound only polls.
        done = state_->ended.wait_for(lock, bound, [&] { return state_->done; });
    }
    // The thread still returns after its notify, so this join waits only for that short tail.
    if (done && thread_.joinable())
        thread_.join();
    return done;
}

void ThumbnailFetcher::detach()
{
    if (thread_.joinable())
        thread_.detach();
}

ThumbnailFetcher::Counts ThumbnailFetcher::counts() const
{
    return {state_->written.load(), state_->present.load(), state_->failed.load(), state_->skipped.load()};
}

QString ThumbnailFetcher::last_error() const
{
    std::lock_guard lock(state_->mutex);
    return state_->error;
}

FetcherPool::~FetcherPool()
{
    stop_all(ThumbnailFetcher::destroy_wait);
}

ThumbnailFetcher& FetcherPool::start(QVector<ThumbJob> snapshot, const HttpOptions& options, const ThumbCache& cache)
{
    reap();
    auto fetcher = std::make_unique<ThumbnailFetcher>(std::move(snapshot), options, cache);
    fetcher->start();
    fetchers_.push_back(std::move(fetcher));
    return *fetchers_.back();
}

void FetcherPool::reap()
{
    std::erase_if(fetchers_, [](const std::unique_ptr<ThumbnailFetcher>& f) {
        // finished is checked first, so wait(0) joins only threads that have already ended.
        return f->finished() && f->wait(std::chrono::milliseconds(0));
    });
}

int FetcherPool::running() const
{
    int n = 0;
    for (const auto& f : fetchers_)
        n += f->finished() ? 0 : 1;
    return n;
}

bool FetcherPool::stop_all(std::chrono::milliseconds bound)
{
    // Every stop flag is set before any wait, so the fetchers wind down in parallel.
    for (auto& f : fetchers_)
        f->request_stop();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool all = true;
    for (auto& f : fetchers_) {
        // Each fetcher gets what is left of one shared deadline rather than the whole bound: with
        // 5000 ms and a first fetcher that takes 3000, the second gets 2000.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A deadline already passed is clamped to zero, which makes wait a poll.
        if (!f->wait(std::max(left, std::chrono::milliseconds(0)))) {
            f->detach();
            all = false;
        }
    }
    // Detached fetchers are destroyed here too; their threads are no longer joinable, so their
    // destructors do not wait.
    fetchers_.clear();
    return all;
}

} // namespace hh
