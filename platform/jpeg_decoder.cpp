#include "jpeg_decoder.h"

#include <QFile>

#include <turbojpeg.h>

namespace hh {

namespace {

class TjDecompressor {
public:
    TjDecompressor() : handle_(tjInitDecompress()) {}
    ~TjDecompressor()
    {
        if (handle_)
            tjDestroy(handle_);
    }
    TjDecompressor(const TjDecompressor&) = delete;
    TjDecompressor& operator=(const TjDecompressor&) = delete;
    tjhandle get() const { return handle_; }

private:
    tjhandle handle_;
};

// A picture claiming more pixels than this is refused rather than allocated.
constexpr qint64 max_pixels = qint64(1) << 26;

// The smallest down-scaling whose result still covers the target in both directions;
// full size when even that is smaller than the target. Never scales up.
tjscalingfactor choose_scale(int width, int height, QSize target)
{
    tjscalingfactor best{1, 1};
    if (!target.isValid() || target.isEmpty())
        return best;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    if (!factors)
        return best;
    int best_width = width;
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num > f.denom)
            continue;
        const int w = TJSCALED(width, f);
        const int h = TJSCALED(height, f);
        if (w >= target.width() && h >= target.height() && w < best_width) {
            best = f;
            best_width = w;
        }
    }
    return best;
}

} // namespace

QImage decode_jpeg(const QByteArray& data, QSize target)
{
    if (data.isEmpty())
        return {};
    TjDecompressor tj;
    if (!tj.get())
        return {};
    auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(data.constData()));
    const auto size = static_cast<unsigned long>(data.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(tj.get(), bytes, size, &width, &height, &subsampling, &colorspace) != 0)
        return {};
    if (width <= 0 || height <= 0 || qint64(width) * height > max_pixels)
        return {};

    const tjscalingfactor scale = choose_scale(width, height, target);
    const int out_width = TJSCALED(width, scale);
    const int out_height = TJSCALED(height, scale);
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const int rgb_format = TJPF_BGRX;   // QImage::Format_RGB32 in memory
#else
    const int rgb_format = TJPF_XRGB;
#endif
    QImage image(out_width, out_height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // CMYK pictures come out as four bytes a pixel too and are turned into RGB below.
    const int format = cmyk ? TJPF_CMYK : rgb_format;
    if (tjDecompress2(tj.get(), bytes, size, image.bits(), out_width, int(image.bytesPerLine()), out_height,
                      format, 0)
        != 0) {
        // A cut-off picture still decodes, the missing part grey, as a browser shows it.
        if (tjGetErrorCode(tj.get()) != TJERR_WARNING)
            return {};
    }
    if (cmyk) {
        // Adobe writes CMYK inverted: each byte is already 255 minus the ink.
        for (int y = 0; y < out_height; ++y) {
            auto* line = reinterpret_cast<uchar*>(image.scanLine(y));
            auto* pixel = reinterpret_cast<QRgb*>(line);
            for (int x = 0; x < out_width; ++x) {
                const uchar* p = line + 4 * x;
                const int k = p[3];
                const QRgb rgb = qRgb(p[0] * k / 255, p[1] * k / 255, p[2] * k / 255);
                pixel[x] = rgb;
            }
        }
    }
    return image;
}

QImage decode_jpeg_file(const QString& path, QSize target)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode_jpeg(file.readAll(), target);
}

} // namespace hh
