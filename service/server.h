#pragma once
// The HTTP side: every page of the service, answered from a Store.
#include <functional>
#include <memory>
#include <string>

namespace hh::service {

class Store;

class Server {
public:
    // One line per request ("GET /ListAll.aspx?word=... 200"); the default writes to stderr.
    using LogSink = std::function<void(const std::string& line)>;

    explicit Server(Store& store, LogSink log = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds host:port (port 0: any free port), answers on threads of its own from
    // now on, and returns the bound port. Throws when the address cannot be bound.
    int start(const std::string& host, int port);
    // Ends answering and waits for the listening thread; harmless when not started.
    void stop();
    // Called on the listening thread when listening ends without stop().
    void on_failure(std::function<void()> handler);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace hh::service
