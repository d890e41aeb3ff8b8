#include "thumb_cache.h"

#include "platform/atomic_file.h"
#include "platform/http_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include <turbojpeg.h>

namespace hh {
namespace {

class Decompressor {
public:
    Decompressor() : handle_(tjInitDecompress()) {}
    ~Decompressor()
    {
        if (handle_)
            tjDestroy(handle_);
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    tjhandle get() const { return handle_; }

private:
    tjhandle handle_;
};

// Whether the bytes are a JPEG that decodes to its end without a complaint. An error
// page sent with status 200, a cut-off picture or an empty answer is not one, and
// neither is anything the decoder only warns about. Decoding at the smallest scale
// still reads every coded byte, at a fraction of the cost.
bool decodes_as_jpeg(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    Decompressor tj;
    if (!tj.get())
        return false;
    auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData()));
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(tj.get(), data, size, &width, &height, &subsampling, &colourspace) != 0)
        return false;
    // A header claiming more than this is no thumbnail or preview of ours.
    if (width <= 0 || height <= 0 || qint64(width) * height > (qint64(1) << 26))
        return false;
    const tjscalingfactor eighth{1, 8};
    const int out_width = TJSCALED(width, eighth);
    const int out_height = TJSCALED(height, eighth);
    QByteArray pixels(qsizetype(out_width) * out_height * 4, Qt::Uninitialized);
    return tjDecompress2(tj.get(), data, size, reinterpret_cast<unsigned char*>(pixels.data()), out_width, 0,
                         out_height, TJPF_RGBX, TJFLAG_STOPONWARNING) == 0;
}

bool file_decodes_as_jpeg(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && decodes_as_jpeg(file.readAll());
}

} // namespace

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
    if (!QDir().mkdir(dir))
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
        if (file_decodes_as_jpeg(path))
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
    if (!decodes_as_jpeg(r.body))
        return fail(QStringLiteral("%1 的回答不是完整的 JPEG 图片").arg(url));
    try {
        write_file_atomic(path, r.body);
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return Fetch::Written;
}

} // namespace hh
