#include "picture_memo.h"

#include "platform/jpeg_decoder.h"

#include <QFile>
#include <algorithm>

namespace hh {
namespace {

QString key_of(const QString& path, QSize size)
{
    return QString::number(size.width()) + 'x' + QString::number(size.height()) + '|' + path;
}

// The remembered failures are few; this only keeps a run over many broken files bounded.
constexpr qsizetype kMaxFailed = 4096;

} // namespace

PictureMemo::PictureMemo(qsizetype max_bytes) : pictures_(int(std::max<qsizetype>(1, max_bytes / 1024)))
{
}

QImage PictureMemo::picture(const QString& path, QSize size)
{
    if (path.isEmpty() || size.isEmpty() || undecodable_.contains(path))
        return {};
    const QString key = key_of(path, size);
    if (const QImage* hit = pictures_.object(key))
        return *hit;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    ++decode_count_;
    QImage image = decode_jpeg(bytes, size);
    if (image.isNull()) {
        if (undecodable_.size() >= kMaxFailed)
            undecodable_.clear();
        undecodable_.insert(path);
        return {};
    }
    // Scaled once here, so a paint is a plain copy of the pixels.
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_RGB32);
    const int cost = int(std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    pictures_.insert(key, new QImage(image), cost);
    return image;
}

void PictureMemo::clear()
{
    pictures_.clear();
    undecodable_.clear();
}

} // namespace hh
