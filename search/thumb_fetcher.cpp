#include "thumb_fetcher.h"

#include "store/query.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace hh {

QVector<ThumbJob> take_snapshot(Query& ADOQuery4)
{
    ADOQuery4.close();
    ADOQuery4.set_sql(QStringLiteral("select * from cxnr order by jg"));
    ADOQuery4.open();
    QVector<ThumbJob> jobs;
    jobs.reserve(ADOQuery4.record_count());
    for (int r = 0; r < ADOQuery4.record_count(); ++r)
        jobs.push_back({ADOQuery4.text_at(r, QStringLiteral("cph")), ADOQuery4.text_at(r, QStringLiteral("xtp"))});
    return jobs;
}

// Everything a run touches; shared with its thread so that a thread left to end on its
// own never uses anything that was released.
struct TGetMM::State {
    State(QVector<ThumbJob> s, const HttpOptions& options, const ThumbCache& c)
        : snapshot(std::move(s)), cache(c), http(std::make_unique<HttpClient>(options))
    {
    }

    void run()
    {
        try {
            for (const ThumbJob& job : snapshot) {
                if (stop.load())
                    break;
                const auto path = cache.thumb_path(job.cph);
                if (!path) {
                    ++skipped;
                    continue;
                }
                QString error;
                switch (cache.fetch(*http, job.xtp, *path, &error, &stop)) {
                case ThumbCache::Fetch::Present:
                    ++present;
                    break;
                case ThumbCache::Fetch::Written:
                    ++written;
                    break;
                case ThumbCache::Fetch::Failed:
                    // Left missing: the next writer that meets the product fetches it.
                    ++failed;
                    set_error(job.cph + QStringLiteral(": ") + error);
                    break;
                }
            }
        } catch (const std::exception& e) {
            set_error(QString::fromUtf8(e.what()));
        }
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
    }

    void set_error(const QString& text)
    {
        std::lock_guard lock(mutex);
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

TGetMM::TGetMM(QVector<ThumbJob> snapshot, const HttpOptions& options, const ThumbCache& cache)
    : state_(std::make_shared<State>(std::move(snapshot), options, cache))
{
}

TGetMM::~TGetMM()
{
    request_stop();
    if (thread_.joinable() && !wait(destroy_wait))
        detach();
}

void TGetMM::start()
{
    if (thread_.joinable())
        throw std::logic_error("the fetcher is already running");
    thread_ = std::thread([state = state_] { state->run(); });
}

void TGetMM::Execute()
{
    state_->run();
}

void TGetMM::request_stop()
{
    state_->stop.store(true);
}

bool TGetMM::finished() const
{
    std::lock_guard lock(state_->mutex);
    return state_->done;
}

bool TGetMM::wait(std::chrono::milliseconds bound)
{
    bool done = false;
    {
        std::unique_lock lock(state_->mutex);
        done = state_->ended.wait_for(lock, bound, [&] { return state_->done; });
    }
    if (done && thread_.joinable())
        thread_.join();
    return done;
}

void TGetMM::detach()
{
    if (thread_.joinable())
        thread_.detach();
}

TGetMM::Counts TGetMM::counts() const
{
    return {state_->written.load(), state_->present.load(), state_->failed.load(), state_->skipped.load()};
}

QString TGetMM::last_error() const
{
    std::lock_guard lock(state_->mutex);
    return state_->error;
}

FetcherPool::~FetcherPool()
{
    stop_all(TGetMM::destroy_wait);
}

TGetMM& FetcherPool::start(QVector<ThumbJob> snapshot, const HttpOptions& options, const ThumbCache& cache)
{
    reap();
    auto fetcher = std::make_unique<TGetMM>(std::move(snapshot), options, cache);
    fetcher->start();
    fetchers_.push_back(std::move(fetcher));
    return *fetchers_.back();
}

void FetcherPool::reap()
{
    std::erase_if(fetchers_, [](const std::unique_ptr<TGetMM>& f) {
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
    for (auto& f : fetchers_)
        f->request_stop();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool all = true;
    for (auto& f : fetchers_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!f->wait(std::max(left, std::chrono::milliseconds(0)))) {
            f->detach();
            all = false;
        }
    }
    fetchers_.clear();
    return all;
}

} // namespace hh
