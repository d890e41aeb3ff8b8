/*
 * Fetches one large product picture and decodes it. fetch_big_picture downloads through the
 * thumbnail cache when the cache gives a path for the product code and then reads the file back,
 * or goes straight over HTTP otherwise. It throws a runtime_error with a user message on any
 * failure. PictureLoader runs it on a worker thread for each load, tags each load with a token,
 * and delivers the image or the error on its own thread. A newer load or a cancel raises the
 * token, so older results are dropped.
 */
#include "picture_loader.h"

#include "jpeg_decoder.h"

#include <QFile>
#include <QMetaObject>

#include <stdexcept>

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
    // Both sources decode the same way. A null image throws, naming the cached file or else the
    // url.
    const QImage picture = decode_jpeg(bytes, size);
    if (picture.isNull())
        throw failure(QStringLiteral("大图片无法显示：%1 不是有效的 JPEG 图片").arg(path ? *path : url));
    return picture;
}

PictureLoader::PictureLoader(const HttpOptions& options, const ThumbCache& cache, QSize size, QObject* parent)
    : QObject(parent), client_(options), cache_(cache), size_(size)
{
}

PictureLoader::~PictureLoader() = default;

void PictureLoader::load(const QString& product_code, const QString& url)
{
    ++token_;
    loading_ = true;
    worker_.post([this, token = token_, product_code, url] {
        QImage picture;
        QString error;
        try {
            picture = fetch_big_picture(client_, cache_, product_code, url, size_, worker_.cancel_flag());
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        // A superseded load is never reported; the loader would drop it anyway.
        if (worker_.superseded())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, token, picture = std::move(picture), error = std::move(error)] { deliver(token, picture, error); },
            Qt::QueuedConnection);
    });
}

void PictureLoader::cancel()
{
    // With nothing loading, cancel leaves the token and the worker alone.
    if (!loading_)
        return;
    ++token_;
    loading_ = false;
    worker_.cancel();
}

void PictureLoader::deliver(quint64 token, const QImage& picture, const QString& error)
{
    if (token != token_)
        return;
    // loading_ is cleared only for the current load, so a stale delivery does not end a newer one.
    loading_ = false;
    if (error.isEmpty())
        emit loaded(picture);
    else
        emit failed(error);
}

} // namespace hh
