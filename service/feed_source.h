#pragma once
// Where a feed comes from: a file, or an http(s) address fetched within limits and
// only when it changed since the last fetch.
#include "service/feed.h"

#include <atomic>
#include <chrono>
#include <cstddef>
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

// A file's bytes, or an http(s) address's body: sending the validators it is given, a
// 304 answers not_modified. Throws FetchFailed (time, size, status, transfer).
FetchedFeed fetch_feed(const std::string& where, const FetchLimits& limits, const FetchValidators& validators = {});

} // namespace hh::service
