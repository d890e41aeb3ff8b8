#pragma once
// The one HTTP server the tests talk to in place of the outside world: cpp-httplib on
// 127.0.0.1 with an ephemeral port, configured with the routes a test needs. It records
// every request and can hold requests at a gate until the test lets them go.
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

namespace hh::testing {

// Holds requests in the server until the test lets them go.
class Gate {
public:
    // Called by a route: counts the arrival, then waits for the release.
    void pass();
    // Waits until `count` requests have arrived; false when the bound passed first.
    bool wait_arrivals(int count, std::chrono::milliseconds bound = std::chrono::seconds(10));
    int arrivals() const;
    // Lets every held and later request through.
    void release();
    // For a route that streams its answer: waits up to the bound; true once released (the
    // server releases the gate when it stops, so a stream paced by this ends then).
    bool released_within(std::chrono::milliseconds bound);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool released_ = false;
};

class LoopbackServer {
public:
    // Adds the routes to the server; runs before the server listens.
    using Routes = std::function<void(httplib::Server& server, Gate& gate)>;

    // port 0: any free one; another: that one (a server that comes up where a client
    // found none).
    explicit LoopbackServer(const Routes& routes, int port = 0);
    // Releases the gate, then stops the server and waits for its thread.
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    QString host() const;                      // "127.0.0.1:PORT"
    QString url(const QString& path) const;    // "http://127.0.0.1:PORT" + path
    Gate& gate() { return gate_; }

    // The targets (path and query) of the requests seen so far, in arrival order.
    QStringList requests() const;
    // Requests seen for exactly this path (without query).
    int hits(const QString& path) const;
    // Requests seen whose path starts with the prefix.
    int hits_under(const QString& prefix) const;
    int total_hits() const;

private:
    struct Seen {
        QString path;
        QString target;
    };

    std::unique_ptr<httplib::Server> server_;
    Gate gate_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

// Stops a server whose accept loop runs on `listener` (started with listen_after_bind)
// and joins that thread, however early after the start it is called.
void stop_listening(httplib::Server& server, std::thread& listener);

// A loopback port nothing listens on: bound once, then closed.
int closed_port();

} // namespace hh::testing
