#include "picture_loader.h"

#include "jpeg_decoder.h"

#include <QFile>
#include <QMetaObject>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace hh {
namespace {

std::runtime_error failure(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

} // namespace

QImage fetch_big_picture(HttpClient& http, const ThumbCache& cache, const QString& product_code,
                         const QString& url, QSize size, const std::atomic_bool* cancel)
{
    QByteArray bytes;
    const auto path = cache.big_path(product_code);
    if (path) {
        QString why;
        if (cache.fetch(http, url, *path, &why, cancel) == ThumbCache::Fetch::Failed)
            throw failure(QStringLiteral("大图片下载失败：%1").arg(why));
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            throw failure(QStringLiteral("无法读取大图片文件 %1：%2").arg(*path, file.errorString()));
        bytes = file.readAll();
    } else {
        HttpResponse response = http.get(url.toUtf8(), cancel);
        if (!response.ok)
            throw failure(QStringLiteral("大图片下载失败：%1").arg(response.error));
        bytes = std::move(response.body);
    }
    const QImage picture = decode_jpeg(bytes, size);
    if (picture.isNull())
        throw failure(QStringLiteral("大图片无法显示：%1 不是有效的 JPEG 图片").arg(path ? *path : url));
    return picture;
}

struct PictureLoader::Worker {
    Worker(const HttpOptions& options, const ThumbCache& c, QSize s) : client(options), cache(c), size(s) {}

    bool superseded()
    {
        std::lock_guard lock(mutex);
        return stop || has_job;
    }

    // Runs on the worker thread: one load at a time, the newest request first.
    void run(PictureLoader* loader)
    {
        for (;;) {
            quint64 token = 0;
            QString product_code;
            QString url;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stop || has_job; });
                if (stop)
                    return;
                token = job_token;
                product_code = std::move(job_product_code);
                url = std::move(job_url);
                has_job = false;
                cancel = false;
            }

            QImage picture;
            QString error;
            try {
                picture = fetch_big_picture(client, cache, product_code, url, size, &cancel);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            // A superseded load is never reported; the loader would drop it anyway.
            if (superseded())
                continue;
            QMetaObject::invokeMethod(
                loader,
                [loader, token, picture = std::move(picture), error = std::move(error)] {
                    loader->deliver(token, picture, error);
                },
                Qt::QueuedConnection);
        }
    }

    HttpClient client;
    const ThumbCache cache;
    const QSize size;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool has_job = false;
    quint64 job_token = 0;
    QString job_product_code;
    QString job_url;
    std::atomic_bool cancel{false};
    std::thread thread;
};

PictureLoader::PictureLoader(const HttpOptions& options, const ThumbCache& cache, QSize size, QObject* parent)
    : QObject(parent), worker_(std::make_unique<Worker>(options, cache, size))
{
}

PictureLoader::~PictureLoader()
{
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stop = true;
        worker_->cancel = true;
    }
    worker_->wake.notify_one();
    if (worker_->thread.joinable())
        worker_->thread.join();
}

void PictureLoader::load(const QString& product_code, const QString& url)
{
    ++token_;
    loading_ = true;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->job_token = token_;
        worker_->job_product_code = product_code;
        worker_->job_url = url;
        worker_->has_job = true;
        // Whatever is loading now has been superseded.
        worker_->cancel = true;
    }
    worker_->wake.notify_one();
    if (!worker_->thread.joinable())
        worker_->thread = std::thread([worker = worker_.get(), this] { worker->run(this); });
}

void PictureLoader::cancel()
{
    if (!loading_)
        return;
    ++token_;
    loading_ = false;
    std::lock_guard lock(worker_->mutex);
    worker_->cancel = true;
}

void PictureLoader::deliver(quint64 token, const QImage& picture, const QString& error)
{
    if (token != token_)
        return;
    loading_ = false;
    if (error.isEmpty())
        emit loaded(picture);
    else
        emit failed(error);
}

} // namespace hh
