/*
 * Turns a product code into a JPEG: one 64-bit hash of the code supplies every choice of colour,
 * stripe, shape, position and size, so the picture depends on the code alone. render_picture fills
 * an RGB buffer row by row and hands it to a TurboJPEG encoder that Compressor and JpegBuffer free
 * on every exit, throws included. PictureCache keeps each finished JPEG under a mutex and returns
 * a reference into its map.
 */
#include "service/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <turbojpeg.h>
#include <vector>

namespace hh::service {
namespace {

class Compressor {
public:
    Compressor() : handle_(tjInitCompress())
    {
        if (!handle_)
            throw std::runtime_error(std::string("cannot start the JPEG encoder: ") + tjGetErrorStr2(nullptr));
    }
    ~Compressor() { tjDestroy(handle_); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    tjhandle get() const { return handle_; }

private:
    tjhandle handle_;
};

// Owns the buffer tjCompress2 allocates.
class JpegBuffer {
public:
    JpegBuffer() = default;
    ~JpegBuffer() { tjFree(data_); }
    JpegBuffer(const JpegBuffer&) = delete;
    JpegBuffer& operator=(const JpegBuffer&) = delete;
    // Gives tjCompress2 the address of a null pointer, so the library allocates the output buffer
    // itself and the destructor frees it.
    unsigned char** out() { return &data_; }
    std::string bytes(unsigned long size) const { return std::string(reinterpret_cast<const char*>(data_), size); }

private:
    unsigned char* data_ = nullptr;
};

struct Rgb {
    int r, g, b;
};

std::uint64_t fnv1a(const std::string& s)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // FNV alone leaves neighbouring codes alike in the low bits; stir once more.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

Rgb colour_from(std::uint64_t bits)
{
    // Each channel lands in 40..239, taken from bits, bits >> 8 and bits >> 16 modulo 200, so no
    // colour is near black or white.
    return {int(40 + bits % 200), int(40 + (bits >> 8) % 200), int(40 + (bits >> 16) % 200)};
}

Rgb blend(Rgb a, Rgb b, double t)
{
    // A linear mix truncated toward zero: t = 0 gives a, t = 1 gives b, and red going from 40 to
    // 240 at t = 0.6 gives 160.
    return {int(a.r + (b.r - a.r) * t), int(a.g + (b.g - a.g) * t), int(a.b + (b.b - a.b) * t)};
}

} // namespace

std::string render_picture(const std::string& product_code, int size)
{
    if (size < 8 || size > 2000)
        throw std::invalid_argument("picture size out of range");
    const std::uint64_t h = fnv1a(product_code);
    const Rgb back_top = colour_from(h);
    const Rgb back_bottom = colour_from(h >> 20);
    const Rgb stripe = colour_from(h >> 40);
    // The shape takes the complement of the top colour, so a channel in 40..239 becomes 16..215
    // and stands out against the background.
    const Rgb shape = {255 - back_top.r, 255 - back_top.g, 255 - back_top.b};
    const int stripe_kind = int((h >> 50) % 4);  // horizontal, vertical, diagonal, none
    const int shape_kind = int((h >> 54) % 4);   // disc, square, diamond, ring
    // The stripe width is size divided by 6..13, at least 4; for size 120 and a divisor of 8 the
    // bands are 15 pixels wide.
    const int period = std::max(4, size / int(6 + (h >> 58) % 8));
    // The centre lies between 35 % and 64 % of the side and the radius between 18 % and 29 %; at
    // size 400 that puts the centre in 140..256 and the radius in 72..116.
    const double cx = size * (0.35 + double((h >> 12) % 30) / 100.0);
    const double cy = size * (0.35 + double((h >> 28) % 30) / 100.0);
    const double radius = size * (0.18 + double((h >> 44) % 12) / 100.0);

    std::vector<unsigned char> pixels(size_t(size) * size_t(size) * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Rgb c = blend(back_top, back_bottom, double(y) / size);
            const int along = stripe_kind == 0 ? y : stripe_kind == 1 ? x : x + y;
            // Every second band of period pixels along the chosen direction is tinted 60 % toward
            // the stripe colour; kind 3 leaves the gradient plain.
            if (stripe_kind != 3 && (along / period) % 2 == 1)
                c = blend(c, stripe, 0.6);
            const double dx = x - cx;
            const double dy = y - cy;
            bool inside = false;
            switch (shape_kind) {
            case 0: inside = dx * dx + dy * dy <= radius * radius; break;
            case 1: inside = std::abs(dx) <= radius && std::abs(dy) <= radius; break;
            case 2: inside = std::abs(dx) + std::abs(dy) <= radius * 1.3; break;
            default: {
                const double d = std::sqrt(dx * dx + dy * dy);
                inside = d <= radius && d >= radius * 0.6;
            }
            }
            if (inside)
                c = shape;
            // Rows are packed with no padding, which matches the pitch of 0 passed to tjCompress2
            // below, read by the library as size × 3.
            unsigned char* p = &pixels[(size_t(y) * size_t(size) + size_t(x)) * 3];
            p[0] = static_cast<unsigned char>(std::clamp(c.r, 0, 255));
            p[1] = static_cast<unsigned char>(std::clamp(c.g, 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp(c.b, 0, 255));
        }
    }

    Compressor tj;
    JpegBuffer jpeg;
    unsigned long jpeg_size = 0;
    // Uses 4:2:0 chroma subsampling at quality 85; a nonzero return throws with the encoder's
    // message.
    if (tjCompress2(tj.get(), pixels.data(), size, 0, size, TJPF_RGB, jpeg.out(), &jpeg_size, TJSAMP_420, 85,
                    TJFLAG_ACCURATEDCT) != 0)
        throw std::runtime_error(std::string("JPEG encoding failed: ") + tjGetErrorStr2(tj.get()));
    return jpeg.bytes(jpeg_size);
}

const std::string& PictureCache::get(const std::string& product_code, bool large)
{
    const std::string key = large ? product_code + "_big" : product_code;
    {
        std::lock_guard lock(mutex_);
        if (auto it = jpegs_.find(key); it != jpegs_.end())
            return it->second;
    }
    // Drawn outside the lock: two threads may draw the same picture, the first one wins.
    std::string jpeg = render_picture(product_code, large ? kLargeSize : kThumbnailSize);
    std::lock_guard lock(mutex_);
    // emplace leaves an existing entry in place, so a thread that lost the race returns the stored
    // picture and drops its own; map nodes never move, so the reference stays valid while the
    // entry remains.
    return jpegs_.emplace(key, std::move(jpeg)).first->second;
}

} // namespace hh::service
