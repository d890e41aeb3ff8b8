#pragma once
// One libcurl easy handle per owner. The handle is reused for every request, so
// connections and cookies are kept between requests of the same owner. It is made on the
// first request, on the thread that sends it: a client made with a window loads nothing
// before it is used.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <stdexcept>

namespace hh {

// Every download is bounded in size and in time, whoever makes the client: an option left
// at zero, below it or beyond these ceilings takes the default or the ceiling instead, so
// no setting and no caller can switch the bounds off (a server that sends without end
// would fill the memory; one that trickles would hold its thread for ever).
inline constexpr qint64 kDefaultDownloadMaxBytes = 8 * 1024 * 1024;
inline constexpr qint64 kMaxDownloadMaxBytes = 64 * 1024 * 1024;
inline constexpr long kDefaultTotalTimeoutS = 60;
inline constexpr long kMaxTimeoutS = 3600;

struct HttpOptions {
    bool follow_redirects = true;
    bool use_proxy = true;             // false: no proxy, whatever the environment says
    QByteArray user_agent;             // empty: libcurl's default
    QByteArray accept;                 // empty: no Accept header of our own
    long connect_timeout_s = 10;       // at most kMaxTimeoutS
    long stall_timeout_s = 20;         // a transfer below 1 byte/s for this long fails
    long total_timeout_s = kDefaultTotalTimeoutS;   // the whole transfer, connection included
    qint64 max_bytes = kDefaultDownloadMaxBytes;    // the body; a longer answer is cut off and fails
    // HTTPS: the certificates that vouch for a server, in a PEM file; empty: the system's.
    // A server whose certificate they do not vouch for, or that is not the host asked
    // for, is refused before anything is sent.
    QByteArray ca_file;
};

// The options a client runs with: the given ones with every bound in its range.
HttpOptions bounded_options(const HttpOptions& options);

inline constexpr qint64 kDefaultPictureMaxBytes = 5 * 1024 * 1024;

// Request settings of every picture download (window and fetchers alike).
HttpOptions picture_http_options(long connect_timeout_s = 10, long stall_timeout_s = 20, long total_timeout_s = 60,
                                 qint64 max_bytes = kDefaultPictureMaxBytes);

// Why a transfer failed, so each caller can tell the user what happened rather than
// blaming the network for everything.
enum class HttpFailure {
    None,
    TooLarge,     // the answer was longer than the limit; none of it is kept
    TimedOut,     // not done within the overall time, or silent for the stall time
    Cancelled,
    Busy,         // the server answered 429 or 503: try again later
    Status,       // any other answer that is not 2xx
    Network,      // no answer: refused, unreachable, name unknown, connection lost
    Untrusted,    // the server's certificate failed the check; nothing was sent
};

struct HttpResponse {
    bool ok = false;                   // transfer done and status 2xx
    HttpFailure failure = HttpFailure::None;
    long status = 0;                   // 0 when no answer arrived
    QByteArray body;
    QByteArray content_type;           // the Content-Type header, as sent
    QString error;                     // why it failed, no secret in it; empty when ok
};

// What the user is told when a download from the comparison service failed: what it was
// (too large, timed out, the service busy, an error answer) and what to do. Empty for a
// transfer that did not fail or was cancelled, and for no connection at all, which each
// window words in its own way.
QString failure_text(const HttpResponse& response);

// An address or message with every password in it replaced by "***" (platform/redaction.h):
// what may be shown or written to a log.
QString redacted(const QString& text);

class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HttpClient {
public:
    explicit HttpClient(const HttpOptions& options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // A set cancel flag aborts the transfer at its next progress tick. Bytes an address
    // cannot carry as they stand (blanks, controls, non-ASCII) are sent percent-encoded;
    // only http and https are fetched.
    HttpResponse get(const QByteArray& url, const std::atomic_bool* cancel = nullptr);
    // Sends body with the given Content-Type, as a webhook is called; the answer as get()
    // gives it. The same limits apply.
    HttpResponse post(const QByteArray& url, const QByteArray& body, const QByteArray& content_type,
                      const std::atomic_bool* cancel = nullptr);
    // The body of a 2xx answer; throws HttpError with the reason otherwise.
    QByteArray get_or_throw(const QByteArray& url);

    // The options in force, bounded as bounded_options() bounds them.
    const HttpOptions& options() const { return options_; }

private:
    struct Handle;
    struct Post;
    HttpResponse transfer(const QByteArray& url, const Post* post, const std::atomic_bool* cancel);
    Handle& handle();
    static std::unique_ptr<Handle> make_handle(const HttpOptions& options);
    HttpOptions options_;
    std::unique_ptr<Handle> handle_;
};

} // namespace hh
