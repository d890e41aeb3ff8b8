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

namespace {

// Walks the markers from SOI to EOI: each segment by its length, each scan's entropy-coded
// data up to the next marker (inside it 0xFF is followed only by 0x00 or a restart marker).
// A picture cut off anywhere, its embedded thumbnail's end marker notwithstanding, never
// reaches an EOI of its own.
bool has_complete_structure(const QByteArray& data)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    qsizetype i = 2;
    bool seen_scan = false;
    while (i < n) {
        if (b[i] != 0xFF)
            return false;
        // Any number of fill bytes may precede a marker.
        while (i < n && b[i] == 0xFF)
            ++i;
        if (i >= n)
            return false;
        const unsigned char marker = b[i++];
        if (marker == 0xD9)
            return seen_scan;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;   // stand-alone markers
        if (i + 2 > n)
            return false;
        const qsizetype length = (qsizetype(b[i]) << 8) | b[i + 1];
        if (length < 2 || i + length > n)
            return false;
        i += length;
        if (marker != 0xDA)
            continue;
        seen_scan = true;
        // Entropy-coded data up to the next marker that is not a stuffed byte or a restart.
        for (;;) {
            while (i < n && b[i] != 0xFF)
                ++i;
            if (i + 1 >= n)
                return false;
            const unsigned char next = b[i + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                i += 2;
                continue;
            }
            break;
        }
    }
    return false;
}

} // namespace

bool is_complete_jpeg(const QByteArray& data)
{
    if (!has_complete_structure(data))
        return false;
    // The smallest scale decodes every coefficient all the same, at a fraction of the cost.
    return !decode_jpeg(data, QSize(1, 1)).isNull();
}

bool is_complete_jpeg_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return is_complete_jpeg(file.readAll());
}

} // namespace hh
