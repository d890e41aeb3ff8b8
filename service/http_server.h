#pragma once
// The connection side of the service. cpp-httplib parses requests, routes them and
// writes the answers, but the connections are ours: a connection takes a worker only
// once its whole request head has arrived. Until then, and between the requests of a
// kept-alive connection, it waits in one epoll loop with a deadline, so a slow or idle
// sender costs a descriptor and a small buffer, never a worker, and a head that is
// too large or too slow is cut off.
#include "service/server.h"

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace hh::service {

class ConnectionHub;
struct Connection;
class TlsContext;

class HttpServer : public httplib::Server {
public:
    using LogSink = std::function<void(const std::string& line)>;
    // The whole GBK page sent with a status the connection layer answers by itself
    // (408, 431).
    using RefusalPage = std::function<std::string(int status)>;

    HttpServer(const ServiceLimits& limits, LogSink log, RefusalPage page);
    ~HttpServer() override;

    // Every connection accepted from now on speaks TLS with this context; before
    // listening.
    void use_tls(std::shared_ptr<const TlsContext> tls);

    // After binding: the library listens with a backlog of 5, which drops the
    // connections of a burst of clients for a second; the bound socket takes ours.
    void widen_backlog();

    // The status this service answers a request with before routing it: 405 for a
    // method other than GET and HEAD, 413 for a body it will not read, 400 for a
    // body length that is no number; 0 for a request it serves.
    static int refusal(const httplib::Request& req, const ServiceLimits& limits);

    const ServiceLimits& limits() const { return limits_; }

private:
    friend class ConnectionHub;

    // Called by the library's accept loop for every new socket.
    bool process_and_close_socket(socket_t sock) override;
    // On a worker: answers the requests whose heads have arrived, then hands the
    // connection back to the hub to wait or to close.
    void serve(std::unique_ptr<Connection> connection);

    ServiceLimits limits_;
    LogSink log_;
    RefusalPage page_;
    ConnectionHub* hub_ = nullptr;  // the accept loop's task queue while it listens
    std::shared_ptr<const TlsContext> tls_;  // null: plain HTTP
};

} // namespace hh::service
