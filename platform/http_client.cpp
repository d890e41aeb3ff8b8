#include "http_client.h"

#include "text_codec.h"

#include "platform/curl_handles.h"
#include "platform/curl_library.h"
#include "platform/redaction.h"

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <optional>

namespace hh {

namespace {

template <typename T>
void set(CURL* curl, CURLoption option, T value)
{
    const CURLcode rc = curl_library().easy_setopt(curl, option, value);
    if (rc != CURLE_OK)
        throw HttpError(QStringLiteral("libcurl option %1 rejected: %2")
                            .arg(int(option))
                            .arg(QString::fromUtf8(curl_library().easy_strerror(rc)))
                            .toStdString());
}

// Where the body of one transfer goes, and how much of it may come.
struct Sink {
    QByteArray* body = nullptr;
    qint64 max_bytes = 0;
    bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t length = size * count;
    // Stop at the first byte over the limit, before it is kept.
    if (sink->max_bytes > 0 && sink->body->size() + qint64(length) > sink->max_bytes) {
        sink->too_large = true;
        return 0;   // libcurl ends the transfer with a write error
    }
    try {
        sink->body->append(data, qsizetype(length));
    } catch (...) {
        return 0;
    }
    return length;
}

// What the progress callback watches during one transfer.
struct Transfer {
    CURL* curl = nullptr;
    const std::atomic_bool* cancel = nullptr;
    std::chrono::milliseconds stall_limit{0};
    std::chrono::steady_clock::time_point last_change;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    curl_off_t last_bytes = -1;
    bool stalled = false;
    bool timed_out = false;
};

int on_progress(void* user, curl_off_t download_total, curl_off_t download_now, curl_off_t upload_total,
                curl_off_t upload_now)
{
    Q_UNUSED(download_total);
    Q_UNUSED(upload_total);
    auto* transfer = static_cast<Transfer*>(user);
    if (!transfer)
        return 0;
    if (transfer->cancel && transfer->cancel->load())
        return 1;
    const auto now = std::chrono::steady_clock::now();
    if (transfer->deadline && now >= *transfer->deadline) {
        transfer->timed_out = true;
        return 1;
    }
    if (transfer->stall_limit.count() <= 0)
        return 0;
    // libcurl's own low-speed check averages over several seconds, so a body that
    // stops after its first bytes would run on well past the limit; this one measures
    // the time since the last byte. The clock starts once the connection stands.
    curl_off_t connected = 0;
    curl_library().easy_getinfo(transfer->curl, CURLINFO_CONNECT_TIME_T, &connected);
    const curl_off_t bytes = download_now + upload_now;
    if (connected == 0 || bytes != transfer->last_bytes) {
        transfer->last_bytes = bytes;
        transfer->last_change = now;
        return 0;
    }
    if (now - transfer->last_change >= transfer->stall_limit) {
        transfer->stalled = true;
        return 1;
    }
    return 0;
}

// Addresses come from pages and from typed words; like a browser, send the bytes an
// address cannot carry as they stand (blanks, controls, non-ASCII) percent-encoded.
QByteArray wire_url(const QByteArray& url)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(url.size());
    for (const char c : url) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F) {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0xF]);
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

struct HttpClient::Handle {
    CurlEasy easy;
    CurlHeaders headers;
    char error[CURL_ERROR_SIZE] = {};
};

HttpOptions picture_http_options(long connect_timeout_s, long stall_timeout_s, long total_timeout_s, qint64 max_bytes)
{
    HttpOptions options;
    options.follow_redirects = false;
    options.use_proxy = false;
    options.user_agent = "Mozilla/3.0 (compatible; Indy Library)";
    options.accept = "text/html, */*";
    options.connect_timeout_s = connect_timeout_s;
    options.stall_timeout_s = stall_timeout_s;
    options.total_timeout_s = total_timeout_s;
    options.max_bytes = max_bytes;
    return options;
}

HttpOptions bounded_options(const HttpOptions& options)
{
    HttpOptions out = options;
    const auto in_range = [](long value, long fallback) {
        return value <= 0 ? fallback : std::min(value, kMaxTimeoutS);
    };
    out.connect_timeout_s = in_range(options.connect_timeout_s, 10);
    out.stall_timeout_s = in_range(options.stall_timeout_s, 20);
    out.total_timeout_s = in_range(options.total_timeout_s, kDefaultTotalTimeoutS);
    out.max_bytes = options.max_bytes <= 0 ? kDefaultDownloadMaxBytes : std::min(options.max_bytes, kMaxDownloadMaxBytes);
    return out;
}

HttpClient::HttpClient(const HttpOptions& options) : options_(bounded_options(options)) {}

HttpClient::Handle& HttpClient::handle()
{
    if (!handle_)
        handle_ = make_handle(options_);
    return *handle_;
}

std::unique_ptr<HttpClient::Handle> HttpClient::make_handle(const HttpOptions& options)
{
    auto handle = std::make_unique<Handle>();
    CURL* curl = handle->easy.get();
    set(curl, CURLOPT_NOSIGNAL, 1L);
    set(curl, CURLOPT_ERRORBUFFER, handle->error);
    set(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    set(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // An empty cookie file switches the cookie engine on without reading any file:
    // cookies live in this handle only.
    set(curl, CURLOPT_COOKIEFILE, "");
    set(curl, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
    set(curl, CURLOPT_MAXREDIRS, 20L);
    if (!options.use_proxy)
        set(curl, CURLOPT_NOPROXY, "*");
    if (!options.user_agent.isEmpty())
        set(curl, CURLOPT_USERAGENT, options.user_agent.constData());
    if (!options.accept.isEmpty()) {
        handle->headers.append("Accept: " + options.accept);
        set(curl, CURLOPT_HTTPHEADER, handle->headers.get());
    }
    set(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    set(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.isEmpty())
        set(curl, CURLOPT_CAINFO, options.ca_file.constData());
    // The options are bounded (bounded_options), so none of these is zero or overflows.
    set(curl, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_s);
    set(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(curl, CURLOPT_LOW_SPEED_TIME, options.stall_timeout_s);
    // The progress callback ends the transfer on time with our own message; this is
    // the backstop should it not be called (a resolver that blocks).
    set(curl, CURLOPT_TIMEOUT_MS, (options.total_timeout_s + 2) * 1000L);
    // An answer that announces its length is refused before its body; one that does not
    // is cut off by the write callback.
    set(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.max_bytes));
    set(curl, CURLOPT_WRITEFUNCTION, &on_body);
    set(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    set(curl, CURLOPT_NOPROGRESS, 0L);
    return handle;
}

HttpClient::~HttpClient() = default;

struct HttpClient::Post {
    const QByteArray& body;
    const QByteArray& content_type;
};

HttpResponse HttpClient::get(const QByteArray& url, const std::atomic_bool* cancel)
{
    return transfer(url, nullptr, cancel);
}

HttpResponse HttpClient::post(const QByteArray& url, const QByteArray& body, const QByteArray& content_type,
                              const std::atomic_bool* cancel)
{
    const Post post{body, content_type};
    return transfer(url, &post, cancel);
}

HttpResponse HttpClient::transfer(const QByteArray& url, const Post* post, const std::atomic_bool* cancel)
{
    HttpResponse response;
    Handle& handle = this->handle();
    CURL* curl = handle.easy.get();
    const QByteArray address = wire_url(url);
    set(curl, CURLOPT_URL, address.constData());
    // The handle is shared by every request of this owner: a post's body and headers last
    // for this request only.
    CurlHeaders post_headers;
    if (post) {
        if (!options_.accept.isEmpty())
            post_headers.append("Accept: " + options_.accept);
        post_headers.append("Content-Type: " + post->content_type);
        set(curl, CURLOPT_HTTPHEADER, post_headers.get());
        set(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(post->body.size()));
        set(curl, CURLOPT_POSTFIELDS, post->body.constData());
    } else {
        set(curl, CURLOPT_HTTPGET, 1L);
    }
    Sink sink;
    sink.body = &response.body;
    sink.max_bytes = options_.max_bytes;
    set(curl, CURLOPT_WRITEDATA, &sink);
    Transfer transfer;
    transfer.curl = curl;
    transfer.cancel = cancel;
    transfer.stall_limit = std::chrono::seconds(options_.stall_timeout_s);
    transfer.last_change = std::chrono::steady_clock::now();
    transfer.deadline = transfer.last_change + std::chrono::seconds(options_.total_timeout_s);
    set(curl, CURLOPT_XFERINFODATA, &transfer);
    handle.error[0] = '\0';

    const CURLcode rc = curl_library().easy_perform(curl);

    // The buffer and the watch die with this call; no later transfer may use them.
    set(curl, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    set(curl, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
    if (post) {
        set(curl, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
        set(curl, CURLOPT_HTTPHEADER, handle.headers.get());
    }
    curl_library().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    const char* type = nullptr;
    if (curl_library().easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        response.content_type = type;

    if (rc != CURLE_OK) {
        if (sink.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
            // What arrived is not the answer; keep none of it.
            response.body = QByteArray();
            response.failure = HttpFailure::TooLarge;
            response.error = QStringLiteral("Too large: 应答超过 %1 字节的上限，已中止下载").arg(options_.max_bytes);
        } else if (transfer.timed_out
                   || (rc == CURLE_OPERATION_TIMEDOUT && transfer.deadline
                       && std::chrono::steady_clock::now() >= *transfer.deadline)) {
            response.failure = HttpFailure::TimedOut;
            response.error = QStringLiteral("Timeout: %1 秒内未下载完成，已中止下载").arg(options_.total_timeout_s);
        } else if (rc == CURLE_ABORTED_BY_CALLBACK && transfer.stalled) {
            response.failure = HttpFailure::TimedOut;
            response.error = QStringLiteral("Timeout: no data for %1 s").arg(options_.stall_timeout_s);
        } else if (rc == CURLE_ABORTED_BY_CALLBACK && cancel && cancel->load()) {
            response.failure = HttpFailure::Cancelled;
            response.error = QStringLiteral("cancelled");
        } else if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE
                   || rc == CURLE_SSL_CONNECT_ERROR) {
            // The TLS handshake comes before the request: nothing of it left this machine.
            response.failure = HttpFailure::Untrusted;
            const QUrl asked(QString::fromUtf8(address));
            const QString server = asked.port() > 0 ? QStringLiteral("%1:%2").arg(asked.host()).arg(asked.port())
                                                    : asked.host();
            response.error = QStringLiteral("无法验证服务器 %1 的安全证书，已拒绝连接，没有发送任何数据"
                                            "（%2）。请检查服务地址；若服务使用自己的证书颁发机构，"
                                            "请在 hhbj.ini 中用 ca_file 指定它的证书文件。")
                                 .arg(server, QString::fromStdString(redact_secrets(handle.error[0]
                                                                           ? handle.error
                                                                           : curl_library().easy_strerror(rc))));
        } else {
            response.failure = rc == CURLE_OPERATION_TIMEDOUT ? HttpFailure::TimedOut : HttpFailure::Network;
            response.error = QString::fromUtf8(curl_library().easy_strerror(rc));
            // libcurl's own text may quote the address, and with it the account's password.
            if (handle.error[0])
                response.error += QStringLiteral(": ") + QString::fromStdString(redact_secrets(handle.error));
        }
    } else if (response.status >= 200 && response.status <= 299) {
        response.ok = true;
    } else if (response.status >= 300 && response.status <= 399 && !options_.follow_redirects) {
        response.failure = HttpFailure::Status;
        response.error = QStringLiteral("HTTP %1 (redirect not followed)").arg(response.status);
    } else {
        response.failure = response.status == 429 || response.status == 503 ? HttpFailure::Busy : HttpFailure::Status;
        response.error = QStringLiteral("HTTP %1").arg(response.status);
    }
    return response;
}

QString failure_text(const HttpResponse& response)
{
    switch (response.failure) {
    case HttpFailure::None:
    case HttpFailure::Cancelled:
    case HttpFailure::Network:
        return {};
    case HttpFailure::TooLarge:
        return QStringLiteral("比价服务的应答过大，超过了下载上限，已拒绝读取（未保存任何内容）。请换一个更具体的搜索词，"
                              "或稍后再试。");
    case HttpFailure::TimedOut:
        return QStringLiteral("比价服务没有在规定时间内应答完，已中止下载。请检查网络，或稍后再试。");
    case HttpFailure::Busy:
        return QStringLiteral("比价服务正忙（HTTP %1），暂时不能处理请求。请稍后再试。").arg(response.status);
    case HttpFailure::Status:
        return QStringLiteral("比价服务出错（HTTP %1），没有给出结果。请稍后再试。").arg(response.status);
    case HttpFailure::Untrusted:
        // Names the server and says what to do, which no connection message would.
        return response.error;
    }
    return {};
}

QString redacted(const QString& text)
{
    return QString::fromStdString(redact_secrets(text.toStdString()));
}

QByteArray HttpClient::get_or_throw(const QByteArray& url)
{
    HttpResponse response = get(url);
    if (!response.ok)
        throw HttpError(QStringLiteral("GET %1 failed: %2")
                            .arg(redacted(decode_text(url, {})), response.error)
                            .toStdString());
    return std::move(response.body);
}

} // namespace hh
