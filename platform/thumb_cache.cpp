#include "thumb_cache.h"

#include "platform/atomic_file.h"
#include "platform/http_client.h"
#include "platform/jpeg_decoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <vector>
#include <stdexcept>

namespace hh {

qint64 free_disk_bytes(const QString& path)
{
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(path).constData(), &s) != 0)
        return -1;
    return qint64(s.f_bavail) * qint64(s.f_frsize);
}

void ThumbCache::touch(const QString& path)
{
    // The file system's own "now": only the order of the files matters to trim(). A file
    // that cannot be touched keeps its time; trim still works.
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
}

ThumbCache::Trimmed ThumbCache::trim() const
{
    Trimmed out;
    const QString dir = folder_.isEmpty() ? QStringLiteral("hhpic") : folder_;
    QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files | QDir::NoSymLinks);
    // Each file's time is read once: a time read in the sort's comparisons is converted to
    // the local zone at every one, which costs more than the listing on a folder of
    // thousands of pictures.
    std::vector<std::pair<qint64, qsizetype>> by_age;
    by_age.reserve(size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i)
        by_age.emplace_back(files[i].lastModified().toMSecsSinceEpoch(), i);
    std::stable_sort(by_age.begin(), by_age.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QFileInfoList oldest_first;
    oldest_first.reserve(files.size());
    for (const auto& [time, index] : by_age)
        oldest_first.push_back(files[index]);
    files = std::move(oldest_first);
    for (const QFileInfo& f : files)
        out.kept_bytes += f.size();
    qint64 free = free_disk_bytes(dir);
    for (const QFileInfo& f : files) {
        const bool over = out.kept_bytes > bound_.max_bytes;
        const bool short_of_room = free >= 0 && free < bound_.keep_free_bytes;
        if (!over && !short_of_room)
            break;
        if (!QFile::remove(f.absoluteFilePath()))
            continue;
        ++out.removed;
        out.freed_bytes += f.size();
        out.kept_bytes -= f.size();
        if (free >= 0)
            free += f.size();
    }
    return out;
}

ThumbCache::ThumbCache(QString folder, PictureBound bound) : folder_(std::move(folder)), bound_(bound)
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
        if (is_complete_jpeg_file(path)) {
            touch(path);
            return Fetch::Present;
        }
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
    // The database comes first: on a disk short of room the pictures give theirs back
    // and no new one is stored.
    const qint64 free = free_disk_bytes(QFileInfo(path).absolutePath());
    if (free >= 0 && free - r.body.size() < bound_.keep_free_bytes) {
        trim();
        const qint64 now_free = free_disk_bytes(QFileInfo(path).absolutePath());
        if (now_free >= 0 && now_free - r.body.size() < bound_.keep_free_bytes)
            return fail(QStringLiteral("磁盘剩余空间不足，图片未保存"));
    }
    try {
        write_file_atomic(path, r.body);
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return Fetch::Written;
}

} // namespace hh
