#pragma once
// Product pictures: a JPEG drawn from the product code alone, so the same code always
// gives the same picture, and neighbouring codes look different.
#include <map>
#include <mutex>
#include <string>

namespace hh::service {

inline constexpr int kThumbnailSize = 120;
inline constexpr int kLargeSize = 400;

// Draws and compresses the picture (size x size pixels). Throws on a codec failure.
std::string render_picture(const std::string& product_code, int size);

// Pictures already drawn, kept in memory for the life of the server.
class PictureCache {
public:
    const std::string& get(const std::string& product_code, bool large);

private:
    std::mutex mutex_;
    std::map<std::string, std::string> jpegs_;
};

} // namespace hh::service
