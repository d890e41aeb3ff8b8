#include "service/http_server.h"

#include "service/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace hh::service {

using Clock = std::chrono::steady_clock;

namespace {

// How long a closed connection still swallows what its client sends, and how much,
// so the client reads our last answer instead of a reset.
constexpr auto kLinger = std::chrono::seconds(2);
constexpr std::size_t kMaxDrain = 256 * 1024;
// An answer is sent in one piece up to this size.
constexpr std::size_t kFlushAt = 256 * 1024;

int remaining_ms(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

void address_of(const sockaddr_storage& a, std::string& ip, int& port)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

const char* reason_of(int status)
{
    switch (status) {
    case 408: return "Request Timeout";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
    }
}

struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

bool carries_body(const httplib::Request& req)
{
    return req.has_header("Transfer-Encoding") ||
           (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
}

} // namespace

enum class Wait {
    Head,    // for the rest of a request head
    Idle,    // for the next request of a kept-alive connection
    Linger,  // closed on our side; waiting for the client to close too
};

// One client connection, owned by the hub while it waits and by a worker while it is
// served. It is the stream the library reads requests from and writes answers to, in
// the clear or through its TLS session.
struct Connection final : httplib::Stream {
    Connection(int socket, std::uint64_t number, const TlsContext* tls) : fd(socket), id(number)
    {
        if (tls) {
            // OpenSSL reads and writes the socket itself, so it must never block there.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            ssl.reset(SSL_new(tls->get()));
            if (!ssl || SSL_set_fd(ssl.get(), fd) != 1)
                tls_broken = true;
            else
                SSL_set_accept_state(ssl.get());
        }
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            address_of(a, remote_ip, remote_port);
        len = sizeof a;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            address_of(a, local_ip, local_port);
    }
    ~Connection() override
    {
        ssl.reset();
        ::close(fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const int fd;
    const std::uint64_t id;
    std::string remote_ip, local_ip;
    int remote_port = 0, local_port = 0;

    // Bytes received and not yet read by the library, from in_pos on.
    std::string in;
    std::size_t in_pos = 0;
    bool peer_closed = false;

    Wait wait = Wait::Head;
    Clock::time_point deadline;  // of the wait in the hub
    bool registered = false;     // with the hub's epoll set
    std::size_t drained = 0;     // bytes swallowed while lingering

    // While a worker serves it.
    Clock::time_point read_deadline, write_deadline;
    std::size_t served = 0;
    bool close_after = false;
    std::string out;  // of the answer being written

    // HTTPS: the session, and whether it failed (it then must not be shut down).
    std::unique_ptr<SSL, SslFree> ssl;
    bool tls_broken = false;
    // What the last read or write that could not go on waits for: POLLIN or POLLOUT
    // (a TLS read may need to write, and a TLS write to read).
    short wait_events = POLLIN;

    // Reads what has arrived without waiting: the bytes read; 0 when the client closed
    // or the session failed; -1 with errno EAGAIN when nothing is there yet.
    ssize_t receive_some(char* buffer, std::size_t size)
    {
        wait_events = POLLIN;
        if (!ssl)
            return tls_broken ? 0 : ::recv(fd, buffer, size, MSG_DONTWAIT);
        const int n = SSL_read(ssl.get(), buffer, int(std::min<std::size_t>(size, INT_MAX)));
        return n > 0 ? n : tls_stalled(n);
    }

    // Writes what it can without waiting: the bytes written, or -1 with errno EAGAIN
    // (try again once wait_events are there) or another error.
    ssize_t send_some(const char* data, std::size_t size)
    {
        wait_events = POLLIN;
        if (!ssl) {
            if (tls_broken) {
                errno = EPIPE;
                return -1;
            }
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                wait_events = POLLOUT;
            return n;
        }
        const int n = SSL_write(ssl.get(), data, int(std::min<std::size_t>(size, INT_MAX)));
        if (n > 0)
            return n;
        if (tls_stalled(n) == 0) {
            errno = EPIPE;
            return -1;
        }
        return -1;
    }

    // Decrypted bytes OpenSSL holds that the socket no longer shows.
    bool buffered() const { return ssl && SSL_pending(ssl.get()) > 0; }

    // Moves what OpenSSL holds into `in`, up to `limit` bytes pending.
    void take_buffered(std::size_t limit)
    {
        char buffer[4096];
        while (buffered() && pending() < limit) {
            const ssize_t n = receive_some(buffer, std::min(sizeof buffer, limit - pending()));
            if (n <= 0)
                return;
            compact();
            in.append(buffer, size_t(n));
        }
    }

    // The close_notify, where the session is whole.
    void end_tls()
    {
        if (ssl && !tls_broken && SSL_is_init_finished(ssl.get()))
            SSL_shutdown(ssl.get());
        ERR_clear_error();
    }

    // After a TLS call returned n <= 0: -1 with errno EAGAIN when it only has to wait,
    // 0 when the session is over (a failed handshake ends the connection like a close).
    ssize_t tls_stalled(int n)
    {
        const int error = SSL_get_error(ssl.get(), n);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            wait_events = error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
            errno = EAGAIN;
            return -1;
        }
        if (error != SSL_ERROR_ZERO_RETURN)
            tls_broken = true;
        ERR_clear_error();
        return 0;
    }

    std::size_t pending() const { return in.size() - in_pos; }
    bool head_complete() const { return in.find("\r\n\r\n", in_pos) != std::string::npos; }
    void compact()
    {
        in.erase(0, in_pos);
        in_pos = 0;
    }

    bool is_readable() const override
    {
        if (pending() > 0 || buffered())
            return true;
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, remaining_ms(read_deadline)) > 0;
    }

    bool is_writable() const override
    {
        pollfd p{fd, POLLOUT, 0};
        return ::poll(&p, 1, remaining_ms(write_deadline)) > 0;
    }

    ssize_t read(char* ptr, size_t size) override
    {
        while (pending() == 0) {
            if (!buffered()) {
                pollfd p{fd, wait_events, 0};
                if (::poll(&p, 1, remaining_ms(read_deadline)) <= 0)
                    return -1;
            }
            char buffer[4096];
            const ssize_t n = receive_some(buffer, sizeof buffer);
            if (n == 0)
                return 0;
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    continue;
                return -1;
            }
            compact();
            in.append(buffer, size_t(n));
        }
        const std::size_t n = std::min(size, pending());
        std::memcpy(ptr, in.data() + in_pos, n);
        in_pos += n;
        return ssize_t(n);
    }

    // The library writes an answer's head and body separately; they are gathered here
    // and go out in one send by flush(), which halves the work the kernel does per
    // answer on loopback.
    ssize_t write(const char* ptr, size_t size) override
    {
        out.append(ptr, size);
        if (out.size() >= kFlushAt && !flush())
            return -1;
        return ssize_t(size);
    }

    bool flush()
    {
        std::string_view rest = out;
        while (!rest.empty()) {
            const ssize_t n = send_some(rest.data(), rest.size());
            if (n > 0) {
                rest.remove_prefix(size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd, wait_events, 0};
                if (::poll(&p, 1, remaining_ms(write_deadline)) > 0)
                    continue;
            }
            out.clear();
            return false;
        }
        out.clear();
        return true;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = remote_ip;
        port = remote_port;
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = local_ip;
        port = local_port;
    }

    socket_t socket() const override { return fd; }
};

// The accept loop's task queue. The library hands it every accepted socket through
// process_and_close_socket; it keeps the waiting connections in one epoll set, gives
// a connection to the workers once its request head is complete, and closes those
// whose wait is over.
class ConnectionHub final : public httplib::TaskQueue {
public:
    explicit ConnectionHub(HttpServer& server)
        : server_(server), limits_(server.limits()), workers_(std::max<std::size_t>(1, server.limits().workers))
    {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (epoll_ < 0 || wake_ < 0) {
            workers_.shutdown();
            throw std::runtime_error(std::string("cannot watch connections: ") + std::strerror(errno));
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = 0;  // connection numbers start at 1
        epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
        loop_ = std::thread([this] { run(); });
        server_.hub_ = this;
    }

    ~ConnectionHub() override
    {
        shutdown();
        server_.hub_ = nullptr;
        ::close(wake_);
        ::close(epoll_);
    }

    ConnectionHub(const ConnectionHub&) = delete;
    ConnectionHub& operator=(const ConnectionHub&) = delete;

    // The accept loop's own thread admits the socket; nothing here blocks.
    void enqueue(std::function<void()> fn) override { fn(); }

    void shutdown() override
    {
        if (shut_)
            return;
        shut_ = true;
        stopping_ = true;
        wake();
        loop_.join();
        // Workers finish the request they are on and close rather than wait for more.
        workers_.shutdown();
        std::lock_guard lock(mutex_);
        deadlines_.clear();
        waiting_.clear();
    }

    bool stopping() const { return stopping_; }

    void admit(int fd)
    {
        // Answers go out whole; Nagle's algorithm would hold a body behind the
        // client's delayed acknowledgement of the head.
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Connection>(fd, next_id_++, server_.tls_.get());
        if (stopping_ || c->tls_broken)
            return;
        c->wait = Wait::Head;
        c->deadline = Clock::now() + limits_.head_timeout;
        put(std::move(c));
    }

    // From a worker: the connection waits for its next request.
    void park(std::unique_ptr<Connection> c)
    {
        if (stopping_)
            return;
        c->wait = c->pending() > 0 ? Wait::Head : Wait::Idle;
        c->deadline = Clock::now() + (c->wait == Wait::Head ? limits_.head_timeout : limits_.idle_timeout);
        put(std::move(c));
    }

    // The connection's last answer is out: close our side, and let the client's
    // leftovers drain before the socket goes.
    void finish(std::unique_ptr<Connection> c)
    {
        if (stopping_)
            return;
        c->end_tls();
        ::shutdown(c->fd, SHUT_WR);
        c->wait = Wait::Linger;
        c->deadline = Clock::now() + kLinger;
        c->in.clear();
        c->in_pos = 0;
        put(std::move(c));
    }

private:
    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }

    // Into the waiting set with its deadline, and watched for input.
    void put(std::unique_ptr<Connection> c)
    {
        std::unique_ptr<Connection> evicted;
        {
            std::lock_guard lock(mutex_);
            if (waiting_.size() >= limits_.max_waiting_connections && !deadlines_.empty()) {
                const auto first = deadlines_.begin();
                auto it = waiting_.find(first->second);
                evicted = std::move(it->second);
                waiting_.erase(it);
                deadlines_.erase(first);
            }
            const bool sooner = c->deadline < sleeping_until_;
            deadlines_.emplace(c->deadline, c->id);
            Connection& ref = *c;
            waiting_.emplace(c->id, std::move(c));
            // Armed under the lock: the loop cannot take it before it is in place. A
            // TLS handshake may wait to write rather than to read.
            epoll_event ev{};
            ev.events = (ref.wait_events == POLLOUT && ref.wait != Wait::Linger ? EPOLLOUT : EPOLLIN) | EPOLLRDHUP |
                        EPOLLONESHOT;
            ev.data.u64 = ref.id;
            epoll_ctl(epoll_, ref.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, ref.fd, &ev);
            ref.registered = true;
            if (sooner)
                wake();
        }
    }

    std::unique_ptr<Connection> take(std::uint64_t id)
    {
        std::lock_guard lock(mutex_);
        const auto it = waiting_.find(id);
        if (it == waiting_.end())
            return nullptr;
        auto c = std::move(it->second);
        waiting_.erase(it);
        deadlines_.erase({c->deadline, id});
        return c;
    }

    void run()
    {
        epoll_event events[64];
        while (!stopping_) {
            int timeout = 1000;
            {
                std::lock_guard lock(mutex_);
                if (!deadlines_.empty())
                    timeout = std::min(timeout, remaining_ms(deadlines_.begin()->first));
                sleeping_until_ = Clock::now() + std::chrono::milliseconds(timeout);
            }
            const int n = epoll_wait(epoll_, events, 64, timeout);
            for (int i = 0; i < n; ++i) {
                if (events[i].data.u64 == 0) {
                    std::uint64_t count = 0;
                    [[maybe_unused]] const ssize_t r = ::read(wake_, &count, sizeof count);
                    continue;
                }
                if (auto c = take(events[i].data.u64))
                    readable(std::move(c));
            }
            std::vector<std::unique_ptr<Connection>> over;
            {
                std::lock_guard lock(mutex_);
                const auto now = Clock::now();
                sleeping_until_ = now;
                while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
                    const auto it = waiting_.find(deadlines_.begin()->second);
                    over.push_back(std::move(it->second));
                    waiting_.erase(it);
                    deadlines_.erase(deadlines_.begin());
                }
            }
            for (auto& c : over)
                expired(std::move(c));
        }
    }

    // Reads what has come, up to the head limit.
    void receive(Connection& c)
    {
        c.compact();
        char buffer[8192];
        while (c.pending() < limits_.max_head_bytes) {
            const std::size_t want = std::min(sizeof buffer, limits_.max_head_bytes - c.pending());
            const ssize_t n = c.receive_some(buffer, want);
            if (n > 0) {
                c.in.append(buffer, size_t(n));
                // Less than asked for: nothing more is waiting, and asking again to
                // hear so would cost a call per request. More arriving later wakes
                // the loop again. Not so under TLS: the rest of what came may wait
                // inside OpenSSL, where epoll does not see it.
                if (size_t(n) < want && !c.ssl)
                    return;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            c.peer_closed = true;
            return;
        }
    }

    void readable(std::unique_ptr<Connection> c)
    {
        if (c->wait == Wait::Linger) {
            char buffer[16384];
            for (;;) {
                const ssize_t n = ::recv(c->fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) {
                    c->drained += size_t(n);
                    if (c->drained > kMaxDrain)
                        return;
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                return;  // the client closed too
            }
            put(std::move(c));
            return;
        }
        const std::size_t before = c->pending();
        receive(*c);
        if (c->head_complete()) {
            to_worker(std::move(c));
            return;
        }
        if (c->peer_closed)
            return;
        if (c->pending() >= limits_.max_head_bytes) {
            refuse(std::move(c), 431, "(request head over " + std::to_string(limits_.max_head_bytes) + " bytes)");
            return;
        }
        if (c->wait == Wait::Idle && c->pending() > before) {
            // The next request has begun: its head has the head's time from now.
            c->wait = Wait::Head;
            c->deadline = Clock::now() + limits_.head_timeout;
        }
        put(std::move(c));
    }

    void expired(std::unique_ptr<Connection> c)
    {
        // A client that began a request and did not finish its head hears why; an idle
        // or silent one is just closed.
        if (c->wait == Wait::Head && c->pending() > 0)
            refuse(std::move(c), 408,
                   "(request head not complete within " + std::to_string(limits_.head_timeout.count()) + " ms)");
    }

    void refuse(std::unique_ptr<Connection> c, int status, const std::string& why)
    {
        const std::string body = server_.page_ ? server_.page_(status) : std::string();
        const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason_of(status) +
                                   "\r\nContent-Type: text/html; charset=GBK\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        // One try without waiting: a client that does not read its refusal loses it.
        [[maybe_unused]] const ssize_t n = c->send_some(answer.data(), answer.size());
        if (server_.log_)
            server_.log_("- " + why + " " + std::to_string(status));
        finish(std::move(c));
    }

    void to_worker(std::unique_ptr<Connection> c)
    {
        // The pool wants copyable jobs; every job it is given runs, so the raw
        // pointer always finds its owner again.
        Connection* raw = c.release();
        workers_.enqueue([this, raw] { server_.serve(std::unique_ptr<Connection>(raw)); });
    }

    HttpServer& server_;
    const ServiceLimits& limits_;
    int epoll_ = -1;
    int wake_ = -1;
    std::atomic_bool stopping_{false};
    bool shut_ = false;
    std::uint64_t next_id_ = 1;  // used by the accept loop only

    std::mutex mutex_;
    std::map<std::uint64_t, std::unique_ptr<Connection>> waiting_;
    std::set<std::pair<Clock::time_point, std::uint64_t>> deadlines_;
    Clock::time_point sleeping_until_;

    httplib::ThreadPool workers_;
    std::thread loop_;
};

HttpServer::HttpServer(const ServiceLimits& limits, LogSink log, RefusalPage page)
    : limits_(limits), log_(std::move(log)), page_(std::move(page))
{
    new_task_queue = [this] { return new ConnectionHub(*this); };
    // What the library writes into its Keep-Alive headers; the hub enforces both.
    set_keep_alive_max_count(std::max<std::size_t>(1, limits_.max_requests_per_connection));
    set_keep_alive_timeout(std::max<time_t>(1, time_t(std::chrono::ceil<std::chrono::seconds>(limits_.idle_timeout).count())));
    set_payload_max_length(limits_.max_body_bytes);
    // A client that asks before sending a body hears the refusal before it sends.
    set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
        const int status = refusal(req, limits_);
        if (status == 0)
            return 100;
        res.status = status;
        return status;
    });
}

HttpServer::~HttpServer() = default;

void HttpServer::use_tls(std::shared_ptr<const TlsContext> tls)
{
    tls_ = std::move(tls);
}

void HttpServer::widen_backlog()
{
    ::listen(svr_sock_, limits_.listen_backlog);
}

int HttpServer::refusal(const httplib::Request& req, const ServiceLimits& limits)
{
    if (req.method != "GET" && req.method != "HEAD")
        return 405;
    if (req.has_header("Transfer-Encoding"))
        return 413;
    if (req.has_header("Content-Length")) {
        const std::string length = req.get_header_value("Content-Length");
        if (length.empty() || length.size() > 18 || length.find_first_not_of("0123456789") != std::string::npos)
            return 400;
        if (std::stoull(length) > limits.max_body_bytes)
            return 413;
    }
    return 0;
}

bool HttpServer::process_and_close_socket(socket_t sock)
{
    if (!hub_) {
        ::close(sock);
        return false;
    }
    hub_->admit(sock);
    return true;
}

void HttpServer::serve(std::unique_ptr<Connection> c)
{
    for (;;) {
        const auto now = Clock::now();
        // The head is here: these bound whatever else the library reads or writes.
        c->read_deadline = now + limits_.head_timeout;
        c->write_deadline = now + limits_.write_timeout;
        const bool last = c->served + 1 >= limits_.max_requests_per_connection || hub_->stopping();
        bool client_closes = false;
        const bool ok = process_request(*c, last, client_closes, [&](httplib::Request& req) {
            // A body is never read, so what follows it cannot be taken for a request.
            if (refusal(req, limits_) != 0 || carries_body(req)) {
                c->close_after = true;
                req.headers.erase("Connection");
                req.set_header("Connection", "close");
            }
        });
        ++c->served;
        if (!c->flush())
            return;  // the client does not read: just close
        if (!ok || client_closes || last || c->close_after) {
            hub_->finish(std::move(c));
            return;
        }
        c->take_buffered(limits_.max_head_bytes);
        if (!c->head_complete()) {
            hub_->park(std::move(c));
            return;
        }
    }
}

} // namespace hh::service
