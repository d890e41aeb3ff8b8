#pragma once
// The picture cache: "hhpic" under the temporary folder, the product code + ".jpg" for
// a thumbnail and the product code + "_dtp.jpg" for a large picture. Only whole JPEG
// pictures are stored, a stored picture is never fetched again, and a file appears under
// its final name only when complete.
#include <QString>
#include <atomic>
#include <optional>

namespace hh {

class HttpClient;

// One thumbnail to fetch: the product code names its file.
struct ThumbJob {
    QString product_code;
    QString thumbnail_url;
};

// How much the picture folder may hold, and how much room it leaves on its disk.
struct PictureBound {
    static constexpr qint64 default_max_bytes = 512LL * 1024 * 1024;
    // The pictures give way to the database: below this much free space on the folder's
    // disk, no picture is stored and the least recently used are removed until it is free.
    static constexpr qint64 default_keep_free_bytes = 256LL * 1024 * 1024;
    qint64 max_bytes = default_max_bytes;
    qint64 keep_free_bytes = default_keep_free_bytes;
};

class ThumbCache {
public:
    // folder: temp_dir + "hhpic/" (trailing separator optional).
    explicit ThumbCache(QString folder, PictureBound bound = {});
    const QString& folder() const { return folder_; }
    const PictureBound& bound() const { return bound_; }

    struct Trimmed {
        int removed = 0;
        qint64 freed_bytes = 0;
        qint64 kept_bytes = 0;
    };
    // Removes the least recently used pictures (oldest modification time first: a picture
    // is touched each time a fetch finds it) until the folder holds at most the bound and
    // its disk has the room the bound keeps free. Never throws; a file that will not go is
    // passed over.
    Trimmed trim() const;
    // Marks a stored picture as just used, for trim().
    static void touch(const QString& path);

    // A product code names a file only when it is a plain file name: no "/", "\" or ":",
    // not "." or "..".
    static bool plain_name(const QString& product_code);
    std::optional<QString> thumb_path(const QString& product_code) const;
    std::optional<QString> big_path(const QString& product_code) const;
    bool has_thumb(const QString& product_code) const;

    // Creates the folder (one level) when missing; throws std::runtime_error on failure.
    void ensure_folder() const;

    enum class Fetch { Present, Written, Failed };
    // The writers' rule: an existing file that decodes as a JPEG is left alone; one that
    // does not is removed and fetched again. A fetch GETs the address and, when the whole
    // answer has arrived and decodes as a JPEG, writes it atomically; any other answer is
    // a failure and stores nothing. Never throws. A set cancel flag aborts the transfer
    // in progress (the fetch then fails).
    Fetch fetch(HttpClient& http, const QString& url, const QString& path, QString* error = nullptr,
                const std::atomic_bool* cancel = nullptr) const;

private:
    QString folder_;
    PictureBound bound_;
};

// Free bytes on the disk holding the path; -1 when the system does not say.
qint64 free_disk_bytes(const QString& path);

} // namespace hh
