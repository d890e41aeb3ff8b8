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

class ThumbCache {
public:
    // folder: temp_dir + "hhpic/" (trailing separator optional).
    explicit ThumbCache(QString folder);
    const QString& folder() const { return folder_; }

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
};

} // namespace hh
