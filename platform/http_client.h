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

struct HttpOptions {
    bool follow_redirects = true;
    bool use_proxy = true;             // false: no proxy, whatever the environment says
    QByteArray user_agent;             // empty: libcurl's default
    QByteArray accept;                 // empty: no Accept header of our own
    long connect_timeout_s = 10;
    long stall_timeout_s = 20;         // a transfer below 1 byte/s for this long fails
    // A server that trickles bytes passes the stall check for ever, and one that sends
    // without end fills the memory: every transfer is bounded in time and size as well.
    long total_timeout_s = 60;         // the whole transfer, connection included; 0: none
    qint64 max_bytes = 0;              // the body; a longer answer is cut off and fails; 0: none
    // HTTPS: the certificates that vouch for a server, in a PEM file; empty: the system's.
    // A server whose certificate they do not vouch for, or that is not the host asked
    // for, is refused before anything is sent.
    QByteArray ca_file;
};

inline constexpr qint64 kDefaultPictureMaxBytes = 5 * 1024 * 1024;

// Request settings of every picture download (window and fetchers alike).
HttpOptions picture_http_options(long connect_timeout_s = 10, long stall_timeout_s = 20, long total_timeout_s = 60,
                                 qint64 max_bytes = kDefaultPictureMaxBytes);

struct HttpResponse {
    bool ok = false;                   // transfer done and status 2xx
    long status = 0;                   // 0 when no answer arrived
    QByteArray body;
    QByteArray content_type;           // the Content-Type header, as sent
    QString error;                     // why it failed, no secret in it; empty when ok
};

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
