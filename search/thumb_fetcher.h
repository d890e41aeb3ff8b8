#pragma once
// The background thumbnail fetcher: a thread that walks a snapshot of the result rows in
// order and fetches every thumbnail missing from the cache, with an HTTP client of its
// own. It shares nothing with the window but the cache folder.
#include "platform/http_client.h"
#include "platform/thumb_cache.h"
#include "store/result_row.h"

#include <QString>
#include <QVector>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace hh {

// The product code and thumbnail address of every row, cheapest first as the rows' price
// orders them (rows without a price first, equal prices in the rows' order).
QVector<ThumbJob> thumb_jobs_cheapest_first(const QVector<ResultRow>& rows);

class ThumbnailFetcher {
public:
    struct Counts {
        int written = 0;   // fetched and stored
        int present = 0;   // already in the cache
        int failed = 0;    // could not be fetched; left missing
        int skipped = 0;   // the product code names no file
    };

    // Makes the fetcher's own HTTP client; throws when it cannot.
    ThumbnailFetcher(QVector<ThumbJob> snapshot, const HttpOptions& options, const ThumbCache& cache);
    // Tells a running fetcher to stop and waits a short while for it; one that has not
    // ended by then is left to end on its own (it owns everything it uses).
    ~ThumbnailFetcher();
    ThumbnailFetcher(const ThumbnailFetcher&) = delete;
    ThumbnailFetcher& operator=(const ThumbnailFetcher&) = delete;

    // Runs the fetch on a thread of its own and returns at once.
    void start();
    // The fetch itself, on the calling thread: every job in order; a job already in the
    // cache is skipped, a job that fails is left missing, and the stop flag is looked at
    // before each job and aborts the transfer in progress.
    void run();

    void request_stop();
    bool finished() const;
    // Waits up to the bound for the run to end and joins its thread; true when it ended.
    bool wait(std::chrono::milliseconds bound);
    // Leaves a thread that did not end to finish on its own.
    void detach();

    Counts counts() const;
    QString last_error() const;

    static constexpr std::chrono::milliseconds destroy_wait{3000};

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// The window's running fetchers: one per search result of more than twelve rows.
class FetcherPool {
public:
    FetcherPool() = default;
    ~FetcherPool();
    FetcherPool(const FetcherPool&) = delete;
    FetcherPool& operator=(const FetcherPool&) = delete;

    // Starts a new fetcher on the snapshot; fetchers left from earlier searches go on.
    ThumbnailFetcher& start(QVector<ThumbJob> snapshot, const HttpOptions& options, const ThumbCache& cache);
    // Releases the fetchers that have ended.
    void reap();
    int size() const { return int(fetchers_.size()); }
    int running() const;
    // Tells every fetcher to stop and waits for them within the bound in all; returns
    // true when all ended in time. Those that did not are left to end on their own.
    bool stop_all(std::chrono::milliseconds bound);

private:
    std::vector<std::unique_ptr<ThumbnailFetcher>> fetchers_;
};

} // namespace hh
