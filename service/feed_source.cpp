/*
 * Gets a feed's bytes from a local path or an http(s) address. Local paths are read with ifstream,
 * either whole (fetch_file) or chunk by chunk (FileBytes). Web addresses go through transfer(),
 * where curl calls on_body and on_header with one shared Transfer. on_body fills memory or an
 * unnamed temporary file, and on_header keeps ETag and Last-Modified. fetch_feed keeps the body in
 * memory; open_feed rewinds the temporary file and hands it over as UnnamedFileBytes. A 304
 * carries back the validators that were sent and no bytes.
 */
#include "service/feed_source.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace hh::service {
namespace {

// These deleters let unique_ptr free the curl handle and header list on every exit from transfer,
// throws included.
struct CurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A file descriptor's one owner.
class Descriptor {
public:
    // A negative fd, as a failed mkostemp gives, is held but never closed.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Where a body goes as it arrives: into memory, or into a file.
struct Transfer {
    std::string body;
    int file = -1;  // when set, the body goes here instead
    // received counts bytes across all body callbacks; transfer sets max_bytes before the transfer
    // starts.
    std::size_t received = 0;
    std::size_t max_bytes = 0;
    // on_body returns 0 to stop curl, which curl reports as a write error; these two fields let
    // transfer say why instead.
    bool too_large = false;
    int write_error = 0;
    FetchValidators validators;
};

// Any return other than n makes curl abort. With max_bytes 100, received 90 and a 20-byte chunk,
// 110 > 100 sets too_large and nothing of the chunk is kept.
size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t.received + n > t.max_bytes) {
        t.too_large = true;
        return 0;
    }
    t.received += n;
    if (t.file < 0) {
        t.body.append(data, n);
        return n;
    }
    // write may take only part of the chunk, so the loop goes on from where it stopped. A write of
    // 0 bytes is counted as ENOSPC.
    for (size_t written = 0; written < n;) {
        const ssize_t w = ::write(t.file, data + written, n - written);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            t.write_error = w < 0 ? errno : ENOSPC;
            return 0;
        }
        written += size_t(w);
    }
    return n;
}

// `name` must be lowercase, because only the line's characters are lowered. "ETag: \"x\"\r\n" with
// "etag" has ':' at index 4, and trimming the rest gives "\"x\"". A line that is only "etag:" or
// has a blank value gives "", which callers skip.
std::string header_value(std::string_view line, std::string_view name)
{
    if (line.size() <= name.size() + 1 || line[name.size()] != ':')
        return {};
    for (size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i])
            return {};
    std::string value(line.substr(name.size() + 1));
    const auto first = value.find_first_not_of(" \t");
    const auto last = value.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

// A nonzero return makes curl abort the transfer, and transfer then reports it through
// curl_easy_strerror.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic_bool*>(user);
    return cancel->load() ? 1 : 0;
}

// Every header line comes here, including those of redirect responses, so a later value overwrites
// an earlier one. Returning the full length lets the transfer go on.
size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (auto v = header_value(line, "etag"); !v.empty())
        t.validators.etag = v;
    if (auto v = header_value(line, "last-modified"); !v.empty())
        t.validators.last_modified = v;
    return size * count;
}

FetchedFeed fetch_file(const std::string& path, const FetchLimits& limits)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FetchFailed("cannot open " + path);
    FetchedFeed feed;
    // Room for the whole file at once, not grown and copied as it is read.
    std::error_code size_unknown;
    // The reservation is capped at max_bytes, so a huge file cannot reserve more than the limit
    // allows.
    const auto size = std::filesystem::file_size(path, size_unknown);
    if (!size_unknown)
        feed.bytes.reserve(size_t(std::min<std::uintmax_t>(size, limits.max_bytes)) + 1);
    char buffer[1 << 16];
    // At end of file read() fails but gcount() still holds the last partial chunk, so the loop
    // takes it too. The limit is checked after each chunk: exactly max_bytes passes, and one byte
    // more throws.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        feed.bytes.append(buffer, size_t(in.gcount()));
        if (feed.bytes.size() > limits.max_bytes)
            throw FetchFailed(path + " is larger than " + std::to_string(limits.max_bytes) + " bytes");
    }
    if (in.bad())
        throw FetchFailed("cannot read " + path);
    return feed;
}

class FileBytes final : public FeedBytes {
public:
    FileBytes(const std::string& path, std::size_t max_bytes) : path_(path), in_(path, std::ios::binary), max_(max_bytes)
    {
        if (!in_)
            throw FetchFailed("cannot open " + path);
    }

    // Returns 0 at end of file. total_ adds up every call, so the limit covers the whole file and
    // not one read.
    size_t read(char* into, size_t room) override
    {
        in_.read(into, std::streamsize(room));
        const size_t n = size_t(in_.gcount());
        if (in_.bad())
            throw FetchFailed("cannot read " + path_);
        total_ += n;
        if (total_ > max_)
            throw FetchFailed(path_ + " is larger than " + std::to_string(max_) + " bytes");
        return n;
    }

private:
    std::string path_;
    std::ifstream in_;
    std::size_t max_;
    std::size_t total_ = 0;
};

// The bytes of a file that has no name, read from its start.
class UnnamedFileBytes final : public FeedBytes {
public:
    explicit UnnamedFileBytes(std::unique_ptr<Descriptor> file) : file_(std::move(file)) {}

    // Retries on EINTR. There is no size check here because transfer already capped the body at
    // max_bytes.
    size_t read(char* into, size_t room) override
    {
        while (true) {
            const ssize_t n = ::read(file_->get(), into, room);
            if (n >= 0)
                return size_t(n);
            if (errno != EINTR)
                throw FetchFailed(std::string("cannot read the fetched feed back: ") + std::strerror(errno));
        }
    }

private:
    std::unique_ptr<Descriptor> file_;
};

// A new file in `folder` that loses its name at once, so that it goes when it is closed
// whatever happens.
std::unique_ptr<Descriptor> unnamed_file_in(const std::filesystem::path& folder)
{
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    if (failed)
        throw FetchFailed("cannot make the folder " + folder.string() + ": " + failed.message());
    // mkostemp fills in the XXXXXX in place. The unlink right after leaves the descriptor as the
    // file's only hold, and O_CLOEXEC keeps it out of child processes.
    std::string name = (folder / "hhbj-feed-XXXXXX").string();
    auto file = std::make_unique<Descriptor>(::mkostemp(name.data(), O_CLOEXEC));
    if (file->get() < 0)
        throw FetchFailed("cannot make a file in " + folder.string() + " for the feed: " + std::strerror(errno));
    ::unlink(name.c_str());
    return file;
}

// Runs the transfer of an http(s) address into `t`: sending the validators it is given;
// returns the status, 200 or 304. Throws FetchFailed.
long transfer(const std::string& where, const FetchLimits& limits, const FetchValidators& validators, Transfer& t)
{
    static std::once_flag global;
    // call_once runs curl's global setup once per process, even when several threads fetch at the
    // same time.
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl)
        throw FetchFailed("cannot start a transfer");
    t.max_bytes = limits.max_bytes;
    std::unique_ptr<curl_slist, SlistFree> headers;
    // curl_slist_append returns the list's head, which is the same pointer after the first append.
    // Releasing before reset keeps reset from freeing the list that `grown` still heads.
    auto add_header = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown)
            throw FetchFailed("out of memory");
        (void)headers.release();
        headers.reset(grown);
    };
    if (!validators.etag.empty())
        add_header("If-None-Match: " + validators.etag);
    if (!validators.last_modified.empty())
        add_header("If-Modified-Since: " + validators.last_modified);
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, where.c_str());
    // Only the web: a feed address must not reach files or other protocols.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(limits.timeout.count()));
    // Connecting gets the whole timeout, but never more than 30 s: a 10-minute limit gives 30000
    // ms, and a 5000 ms limit stays 5000.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(std::min<std::int64_t>(limits.timeout.count(), 30000)));
    // With this, curl refuses a declared Content-Length over the limit before any body arrives.
    // on_body catches bodies that give no length.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.max_bytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // The progress callback is set only when there is a cancel flag. The const_cast is needed
    // because curl takes a void*; on_progress only loads the flag.
    if (limits.cancel) {
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic_bool*>(limits.cancel));
    }
    const CURLcode code = curl_easy_perform(c);
    // The size and write checks come before the generic code check, because both of those failures
    // show up as curl write errors.
    if (t.too_large || code == CURLE_FILESIZE_EXCEEDED)
        throw FetchFailed(where + " is larger than " + std::to_string(limits.max_bytes) + " bytes");
    if (t.write_error != 0)
        throw FetchFailed("cannot keep the feed of " + where + ": " + std::strerror(t.write_error));
    if (code == CURLE_OPERATION_TIMEDOUT)
        throw FetchFailed(where + " took longer than " + std::to_string(limits.timeout.count()) + " ms");
    if (code != CURLE_OK)
        throw FetchFailed(where + ": " + curl_easy_strerror(code));
    long status = 0;
    // Redirects are followed, so this is the status of the last response.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200 && status != 304)
        throw FetchFailed(where + " answered HTTP " + std::to_string(status));
    return status;
}

} // namespace

std::unique_ptr<FeedBytes> feed_file_bytes(const std::string& path, const FetchLimits& limits)
{
    return std::make_unique<FileBytes>(path, limits.max_bytes);
}

bool is_web_address(const std::string& where)
{
    return where.rfind("http://", 0) == 0 || where.rfind("https://", 0) == 0;
}

FetchedFeed fetch_feed(const std::string& where, const FetchLimits& limits, const FetchValidators& validators)
{
    if (!is_web_address(where))
        return fetch_file(where, limits);
    Transfer t;
    FetchedFeed feed;
    // A 304 has no body, so the caller's own validators are returned and any from the 304 headers
    // are dropped.
    if (transfer(where, limits, validators, t) == 304) {
        feed.not_modified = true;
        feed.validators = validators;
        return feed;
    }
    feed.bytes = std::move(t.body);
    feed.validators = std::move(t.validators);
    return feed;
}

OpenedFeed open_feed(const std::string& where, const std::filesystem::path& folder, const FetchLimits& limits,
                     const FetchValidators& validators)
{
    OpenedFeed feed;
    if (!is_web_address(where)) {
        feed.bytes = feed_file_bytes(where, limits);
        return feed;
    }
    // The file is made before the transfer so the body can go to disk as it arrives. If anything
    // throws, the unique_ptr closes the descriptor and the unnamed file goes with it.
    auto file = unnamed_file_in(folder);
    Transfer t;
    t.file = file->get();
    if (transfer(where, limits, validators, t) == 304) {
        feed.not_modified = true;
        feed.validators = validators;
        return feed;
    }
    // Writing left the offset at the end, so the file is rewound before reading it back.
    if (::lseek(file->get(), 0, SEEK_SET) != 0)
        throw FetchFailed(std::string("cannot read the fetched feed back: ") + std::strerror(errno));
    feed.bytes = std::make_unique<UnnamedFileBytes>(std::move(file));
    feed.validators = std::move(t.validators);
    return feed;
}

} // namespace hh::service
