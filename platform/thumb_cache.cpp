#include "thumb_cache.h"

#include "platform/atomic_file.h"
#include "platform/http_client.h"
#include "platform/jpeg_decoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <stdexcept>

namespace hh {

ThumbCache::ThumbCache(QString folder) : folder_(std::move(folder))
{
    if (!folder_.isEmpty() && !folder_.endsWith('/'))
        folder_ += '/';
}

bool ThumbCache::plain_name(const QString& product_code)
{
    return !product_code.contains('/') && !product_code.contains('\\') && !product_code.contains(':') &&
           product_code != "." && product_code != "..";
}

std::optional<QString> ThumbCache::thumb_path(const QString& product_code) const
{
    if (!plain_name(product_code))
        return std::nullopt;
    return folder_ + product_code + QStringLiteral(".jpg");
}

std::optional<QString> ThumbCache::big_path(const QString& product_code) const
{
    if (!plain_name(product_code))
        return std::nullopt;
    return folder_ + product_code + QStringLiteral("_dtp.jpg");
}

bool ThumbCache::has_thumb(const QString& product_code) const
{
    const auto path = thumb_path(product_code);
    return path && QFileInfo::exists(*path);
}

void ThumbCache::ensure_folder() const
{
    const QString dir = folder_.isEmpty() ? QStringLiteral("hhpic") : folder_;
    if (QFileInfo(dir).isDir())
        return;
    // Made for the user alone, whatever the umask: its pictures tell what was searched.
    const QByteArray native = QFile::encodeName(dir);
    if (::mkdir(native.constData(), 0700) == 0 ? ::chmod(native.constData(), 0700) == 0 : QFileInfo(dir).isDir())
        return;
    throw std::runtime_error(QStringLiteral("无法创建图片文件夹 %1").arg(dir).toStdString());
}

ThumbCache::Fetch ThumbCache::fetch(HttpClient& http, const QString& url, const QString& path, QString* error,
                                    const std::atomic_bool* cancel) const
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return Fetch::Failed;
    };
    if (QFileInfo::exists(path)) {
        if (is_complete_jpeg_file(path))
            return Fetch::Present;
        // Damaged (cut off, or a page stored by an older version): this is the chance to
        // fetch it again. A file that will not go is left, and so is the fetch.
        if (!QFile::remove(path) && QFileInfo::exists(path))
            return fail(QStringLiteral("无法删除损坏的图片文件 %1").arg(path));
    }
    if (url.trimmed().isEmpty())
        return fail(QStringLiteral("图片地址为空"));
    // Without the folder nothing could be stored: the download would be wasted.
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return fail(QStringLiteral("图片文件夹 %1 不存在").arg(QFileInfo(path).absolutePath()));
    const HttpResponse r = http.get(url.toUtf8(), cancel);
    if (!r.ok)
        return fail(r.error);
    // Only a picture is kept: anything else would be taken as one for good.
    if (!is_complete_jpeg(r.body))
        return fail(QStringLiteral("%1 的回答不是完整的 JPEG 图片").arg(url));
    try {
        write_file_atomic(path, r.body);
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return Fetch::Written;
}

} // namespace hh
