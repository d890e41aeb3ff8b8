/*
 * Encodes Qt images to JPEG in memory with libjpeg-turbo; the compressor handle and the encoder's
 * output buffer are freed by the two holders on every path, also when an error throws.
 */
#include "jpeg_maker.h"

#include <turbojpeg.h>

#include <memory>
#include <stdexcept>

namespace hh::testing {
namespace {

struct CompressorFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};

struct OutputBuffer {
    unsigned char* data = nullptr;
    OutputBuffer() = default;
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;
    ~OutputBuffer() { tjFree(data); }
};

} // namespace

QByteArray make_jpeg(const QImage& image, int quality, ColourDetail detail)
{
    // Converted to packed 8-bit RGB so the bytes match TJPF_RGB; bytesPerLine is passed as the
    // pitch because rows may be padded.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::unique_ptr<void, CompressorFree> compressor(tjInitCompress());
    if (!compressor)
        throw std::runtime_error("cannot start the JPEG encoder");
    OutputBuffer out;
    unsigned long size = 0;
    // Full detail keeps chroma at 4:4:4, else 4:2:0; on failure the library's message for this
    // handle becomes the exception text.
    if (tjCompress2(compressor.get(), rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()), rgb.height(), TJPF_RGB,
                    &out.data, &size, detail == ColourDetail::Full ? TJSAMP_444 : TJSAMP_420, quality, 0) != 0)
        throw std::runtime_error(tjGetErrorStr2(compressor.get()));
    // The bytes are copied out here, before the holder frees the encoder's buffer.
    return QByteArray(reinterpret_cast<const char*>(out.data), qsizetype(size));
}

QByteArray make_jpeg(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return make_jpeg(image);
}

} // namespace hh::testing
