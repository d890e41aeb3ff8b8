#pragma once
// A view's thumbnails on their way. The fetchers only write files, so the grid is
// repainted now and then while they run, and once more when the last one is done.
#include "search/thumb_fetcher.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace hh {

class AppSettings;
class ThumbCache;

class ThumbnailFetch : public QObject {
    Q_OBJECT
public:
    // `repaint` is the grid's viewport; `on_idle` runs when nothing is on its way any more.
    ThumbnailFetch(QWidget& repaint, std::function<void()> on_idle, QObject* parent);
    ~ThumbnailFetch() override;

    void start(QVector<ThumbJob> jobs, const AppSettings& settings, const ThumbCache& cache);
    // Each fetch ends at its next step, or within `bound`.
    void stop(std::chrono::milliseconds bound = std::chrono::milliseconds(0));
    int running() const;

private:
    void tick();

    QWidget& repaint_;
    std::function<void()> on_idle_;
    std::unique_ptr<FetcherPool> pool_;   // made with the first fetch
    QTimer* timer_ = nullptr;
};

} // namespace hh
