/*
 * Turns fetched picture bytes into an offer's thumbnail and large JPEGs and keeps them in the data
 * folder, named by product code. fetch_pictures fetches each job, makes both sizes through
 * jpeg_picture, and writes files only once both were made, logging and skipping any job that
 * fails. The picture library is started once per process before its first use, and kept_picture
 * reads a stored JPEG back by the same naming rule.
 */
#include "service/feed_pictures.h"

#include "service/feed_source.h"
#include "service/pictures.h"

#include <vips/vips.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace hh::service {
namespace {

// Deleter that lets unique_ptr release a vips image through g_object_unref.
struct ObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using Image = std::unique_ptr<VipsImage, ObjectUnref>;

void start_vips()
{
    // If the lambda throws, call_once runs it again on a later call, so a failed start is tried
    // anew rather than remembered.
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("hhbj-service"))
            throw std::runtime_error("cannot start the picture library");
        // Pictures are made one at a time per import; vips' own cache would only
        // hold memory.
        vips_cache_set_max(0);
    });
}

// Only 1 to 40 ASCII letters and digits, so no dot or slash can lead the file name out of the
// pictures folder.
bool product_code_is_safe(const std::string& code)
{
    if (code.empty() || code.size() > 40)
        return false;
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

void write_whole(const std::filesystem::path& path, const std::string& bytes)
{
    // Written beside and renamed, so a reader never sees half a picture.
    const auto part = path.string() + ".part";
    {
        // The stream closes at the end of this block, before the rename, so every byte is flushed
        // first.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + part);
    }
    std::filesystem::rename(part, path);
}

} // namespace

std::filesystem::path pictures_folder(const std::filesystem::path& data_dir)
{
    return data_dir / "pictures";
}

std::optional<std::string> jpeg_picture(const std::string& bytes, int size, std::int64_t max_pixels)
{
    start_vips();
    // The header alone first: a picture too large is refused before it is decoded.
    Image header(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!header) {
        // Each failure path clears vips' error buffer so its messages do not pile up from picture
        // to picture.
        vips_error_clear();
        return std::nullopt;
    }
    // Widened to 64 bits before multiplying: 50000 x 50000 would overflow int.
    if (std::int64_t(vips_image_get_width(header.get())) * vips_image_get_height(header.get()) > max_pixels)
        return std::nullopt;
    VipsImage* made = nullptr;
    // Giving size as both width and height keeps the picture within a size x size box, keeping its
    // aspect.
    if (vips_thumbnail_buffer(const_cast<char*>(bytes.data()), bytes.size(), &made, size, "height", size, nullptr)) {
        vips_error_clear();
        return std::nullopt;
    }
    Image thumbnail(made);
    // JPEG holds no alpha: flatten onto white.
    if (vips_image_hasalpha(thumbnail.get())) {
        VipsArrayDouble* white = vips_array_double_newv(1, 255.0);
        VipsImage* flat = nullptr;
        const int failed = vips_flatten(thumbnail.get(), &flat, "background", white, nullptr);
        // The array is released whether or not flatten succeeded.
        vips_area_unref(VIPS_AREA(white));
        if (failed) {
            vips_error_clear();
            return std::nullopt;
        }
        thumbnail.reset(flat);
    }
    void* buffer = nullptr;
    size_t length = 0;
    // Quality 85, with metadata stripped.
    if (vips_jpegsave_buffer(thumbnail.get(), &buffer, &length, "Q", 85, "strip", TRUE, nullptr)) {
        vips_error_clear();
        return std::nullopt;
    }
    std::string jpeg(static_cast<const char*>(buffer), length);
    // vips allocated the buffer; it is freed once copied into the string.
    g_free(buffer);
    return jpeg;
}

int fetch_pictures(const std::filesystem::path& data_dir, const std::vector<PictureJob>& jobs,
                   const PictureLimits& limits, const std::function<void(const std::string&)>& log)
{
    const auto folder = pictures_folder(data_dir);
    int kept = 0;
    for (const auto& job : jobs) {
        try {
            if (!product_code_is_safe(job.product_code) || !is_web_address(job.image_link))
                throw std::runtime_error("not an http(s) picture address");
            FetchLimits fetch_limits;
            fetch_limits.max_bytes = limits.max_bytes;
            fetch_limits.timeout = limits.timeout;
            const FetchedFeed fetched = fetch_feed(job.image_link, fetch_limits);
            const auto small = jpeg_picture(fetched.bytes, kThumbnailSize, limits.max_pixels);
            // The large picture is made only when the small one was.
            const auto large = small ? jpeg_picture(fetched.bytes, kLargeSize, limits.max_pixels) : std::nullopt;
            if (!small || !large)
                throw std::runtime_error("not a PNG, WebP, GIF or JPEG picture of at most " +
                                         std::to_string(limits.max_pixels) + " pixels");
            // Nothing is written until both JPEGs exist.
            std::filesystem::create_directories(folder);
            write_whole(folder / (job.product_code + ".jpg"), *small);
            write_whole(folder / (job.product_code + "_big.jpg"), *large);
            ++kept;
        } catch (const std::exception& e) {
            if (log)
                log("picture of " + job.product_code + " from " + job.image_link + ": " + e.what() +
                    "; it keeps a drawn one");
        }
    }
    return kept;
}

std::optional<std::string> kept_picture(const std::filesystem::path& data_dir, const std::string& product_code,
                                        bool large)
{
    // Checked before the code becomes part of a path.
    if (!product_code_is_safe(product_code))
        return std::nullopt;
    std::ifstream in(pictures_folder(data_dir) / (product_code + (large ? "_big.jpg" : ".jpg")), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace hh::service
