#include "loopback_server.h"

#include <httplib.h>

#include <QDeadlineTimer>

#include <cstdio>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace hh::testing {

void Gate::pass()
{
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
}

bool Gate::wait_arrivals(int count, std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return arrived_ >= count; });
}

int Gate::arrivals() const
{
    std::lock_guard lock(mutex_);
    return arrived_;
}

void Gate::release()
{
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

bool Gate::released_within(std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [this] { return released_; });
}

LoopbackServer::LoopbackServer(const Routes& routes, int port) : server_(std::make_unique<httplib::Server>())
{
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(mutex_);
        seen_.push_back({QString::fromStdString(req.path), QString::fromStdString(req.target)});
        return httplib::Server::HandlerResponse::Unhandled;
    });
    routes(*server_, gate_);
    // Without it, small answers wait for the delayed acknowledgement of the headers.
    server_->set_tcp_nodelay(true);
    // A client that keeps its connection open would hold stop() for the whole time-out.
    server_->set_keep_alive_timeout(1);
    if (port == 0)
        port_ = server_->bind_to_any_port("127.0.0.1");
    else if (server_->bind_to_port("127.0.0.1", port))
        port_ = port;
    if (port_ <= 0)
        throw std::runtime_error("the loopback server cannot bind a port");
    // The socket listens from the bind on; connections wait for the accept loop.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

LoopbackServer::~LoopbackServer()
{
    gate_.release();
    stop_listening(*server_, thread_);
}

void stop_listening(httplib::Server& server, std::thread& listener)
{
    // stop() only reaches a loop that has started: one stopped before would then wait in
    // accept() for good. The loop starts as soon as its thread first runs, however busy
    // the machine; past the bound something else is wrong, and failing says so.
    const QDeadlineTimer deadline(60000);
    while (!server.is_running()) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "test server: the listening thread never started\n");
            std::abort();
        }
        std::this_thread::yield();
    }
    server.stop();
    listener.join();
}

QString LoopbackServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QString LoopbackServer::url(const QString& path) const
{
    return QStringLiteral("http://") + host() + path;
}

QStringList LoopbackServer::requests() const
{
    std::lock_guard lock(mutex_);
    QStringList out;
    for (const Seen& s : seen_)
        out << s.target;
    return out;
}

int LoopbackServer::hits(const QString& path) const
{
    std::lock_guard lock(mutex_);
    return int(std::count_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.path == path; }));
}

int LoopbackServer::hits_under(const QString& prefix) const
{
    std::lock_guard lock(mutex_);
    return int(std::count_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.path.startsWith(prefix); }));
}

int LoopbackServer::total_hits() const
{
    std::lock_guard lock(mutex_);
    return int(seen_.size());
}

int closed_port()
{
    struct Socket {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ~Socket()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } s;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s.fd < 0 || ::bind(s.fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(s.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot find a free port");
    return ntohs(address.sin_port);
}

} // namespace hh::testing
