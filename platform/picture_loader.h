#pragma once
// Large pictures loaded off the window's thread: load() returns at once, a worker thread
// fetches the picture into the cache (when missing) and decodes it, and the answer comes
// back on the loader's thread. A newer load supersedes an older one: the older transfer is
// aborted and its answer is never reported, so a slow picture can never cover a newer one.
#include "http_client.h"
#include "latest_request_worker.h"
#include "thumb_cache.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <memory>

namespace hh {

class PictureLoader : public QObject {
    Q_OBJECT
public:
    // size: what the picture is decoded for (the library's scaled decoding covers it).
    PictureLoader(const HttpOptions& options, const ThumbCache& cache, QSize size, QObject* parent = nullptr);
    // Aborts the load in progress and waits for the worker (a transfer stops at its next
    // progress tick, well within a second).
    ~PictureLoader() override;

    // The product code + "_dtp.jpg" in the cache, fetched from url when missing; a product
    // code that names no file is fetched into memory only.
    void load(const QString& product_code, const QString& url);
    // Drops the load in progress, if any: nothing is reported for it.
    void cancel();
    // Whether a load is in progress whose answer is still to be reported.
    bool loading() const { return loading_; }

signals:
    void loaded(const QImage& picture);
    // The reason, in words for the user.
    void failed(const QString& reason);

private:
    void deliver(quint64 token, const QImage& picture, const QString& error);

    quint64 token_ = 0;
    bool loading_ = false;
    // Used on the worker thread only.
    HttpClient client_;
    const ThumbCache cache_;
    const QSize size_;
    // Last, so its thread is joined before what it uses goes.
    LatestRequestWorker worker_;
};

// The work of one load, on the calling thread: the cached or fetched picture, decoded for
// size. Throws std::runtime_error with the reason; a set cancel flag aborts the transfer.
QImage fetch_big_picture(HttpClient& http, const ThumbCache& cache, const QString& product_code,
                         const QString& url, QSize size, const std::atomic_bool* cancel = nullptr);

} // namespace hh
