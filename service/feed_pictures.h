#pragma once
// Offers' own pictures, fetched from the merchants' image_link addresses and kept in
// the data folder as the two JPEGs the picture addresses serve. A picture that cannot
// be fetched or decoded leaves its offer with the drawn one, and never fails an import.
#include "service/feed_import.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hh::service {

struct PictureLimits {
    std::size_t max_bytes = std::size_t(10) << 20;
    std::int64_t max_pixels = 40'000'000;
    std::chrono::milliseconds timeout{std::chrono::seconds(20)};
};

// Where a data folder keeps fetched pictures.
std::filesystem::path pictures_folder(const std::filesystem::path& data_dir);

// A JPEG of at most size x size pixels made from a PNG, WebP, GIF or JPEG; nullopt when
// the bytes are no picture or hold more than max_pixels.
std::optional<std::string> jpeg_picture(const std::string& bytes, int size, std::int64_t max_pixels);

// Fetches each job's picture and keeps its thumbnail and large JPEG; returns how many
// were kept. Failures are told to `log`, one line each.
int fetch_pictures(const std::filesystem::path& data_dir, const std::vector<PictureJob>& jobs,
                   const PictureLimits& limits, const std::function<void(const std::string&)>& log);

// The kept JPEG of a product code; nullopt when none was fetched.
std::optional<std::string> kept_picture(const std::filesystem::path& data_dir, const std::string& product_code,
                                        bool large);

} // namespace hh::service
