#pragma once
// Where a feed comes from: a file, or an http(s) address fetched within limits and
// only when it changed since the last fetch.
#include "service/feed.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace hh::service {

struct FetchLimits {
    std::size_t max_bytes = std::size_t(1) << 30;
    std::chrono::milliseconds timeout{std::chrono::minutes(10)};
    // When set and true, a transfer under way gives up (a stopping service).
    const std::atomic_bool* cancel = nullptr;
};

// What the last fetch of an address was told, to ask for changes only.
struct FetchValidators {
    std::string etag;
    std::string last_modified;
};

struct FetchedFeed {
    bool not_modified = false;  // 304: the feed is as it was
    std::string bytes;
    FetchValidators validators;
};

class FetchFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool is_web_address(const std::string& where);

// A feed file's bytes as they are read, so that a large file is never in memory at once.
// Throws FetchFailed when it cannot be opened or read, or is larger than the limit.
std::unique_ptr<FeedBytes> feed_file_bytes(const std::string& path, const FetchLimits& limits);

// A file's bytes, or an http(s) address's body, whole in memory (a picture): sending the
// validators it is given, a 304 answers not_modified. Throws FetchFailed (time, size,
// status, transfer).
FetchedFeed fetch_feed(const std::string& where, const FetchLimits& limits, const FetchValidators& validators = {});

// A feed to import: its bytes, to be read once as the import takes them, or word that
// the address answered 304.
struct OpenedFeed {
    bool not_modified = false;
    FetchValidators validators;
    std::unique_ptr<FeedBytes> bytes;  // null when not_modified
};

// A file is read as it is imported. An http(s) address's body is written as it arrives
// to a file in `folder` that loses its name at once (nothing is left behind, also when
// the transfer or the import fails, and the room is given back when the bytes go), then
// read back from there: the feed is never held in memory, and a slow server never holds
// an import's transaction open. Sends the validators it is given; a 304 answers
// not_modified. Throws FetchFailed (time, size, status, transfer, the folder).
OpenedFeed open_feed(const std::string& where, const std::filesystem::path& folder, const FetchLimits& limits,
                     const FetchValidators& validators = {});

} // namespace hh::service
