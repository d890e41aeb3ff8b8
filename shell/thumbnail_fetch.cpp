/*
 * Drives a pool of thumbnail fetchers that is made on first use. start hands the pool the jobs
 * with picture HTTP options taken from the settings, then starts a 400 ms timer. Each tick
 * repaints the given widget, and once no fetcher runs it reaps the pool, calls the idle callback
 * and stops the timer. stop only asks the pool to end its fetches.
 */
#include "thumbnail_fetch.h"

#include "platform/guarded.h"
#include "settings/http_options.h"

#include <QTimer>
#include <QWidget>

namespace hh {

ThumbnailFetch::ThumbnailFetch(QWidget& repaint, std::function<void()> on_idle, QObject* parent)
    : QObject(parent), repaint_(repaint), on_idle_(std::move(on_idle)), timer_(new QTimer(this))
{
    timer_->setInterval(400);
    connect(timer_, &QTimer::timeout, this, guarded_slot([this] { tick(); }));
}

// The pool stops its fetchers when it goes.
ThumbnailFetch::~ThumbnailFetch() = default;

void ThumbnailFetch::start(QVector<ThumbJob> jobs, const AppSettings& settings, const ThumbCache& cache)
{
    if (!pool_)
        pool_ = std::make_unique<FetcherPool>();
    pool_->start(std::move(jobs), picture_http_options(settings), cache);
    timer_->start();
}

void ThumbnailFetch::stop(std::chrono::milliseconds bound)
{
    if (pool_)
        pool_->stop_all(bound);
}

int ThumbnailFetch::running() const
{
    return pool_ ? pool_->running() : 0;
}

void ThumbnailFetch::tick()
{
    // Repainting before the check lets the final tick still show the files written since the
    // previous tick.
    repaint_.update();
    if (running() > 0)
        return;
    if (pool_)
        pool_->reap();
    if (on_idle_)
        on_idle_();
    timer_->stop();
}

} // namespace hh
