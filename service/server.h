#pragma once
// The HTTP side: every page of the service, answered from a Store.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace hh::service {

class Store;
class TlsContext;

// What one client may cost the service. The defaults fit the client program and leave
// room for many of them; tests shrink the times to see them act.
struct ServiceLimits {
    // Request line and headers together; a larger head is answered 431 and closed.
    std::size_t max_head_bytes = 16 * 1024;
    // This service reads no request bodies: a request declaring more is answered 413
    // before any of it is read, and every connection that sent a body is closed.
    std::size_t max_body_bytes = 64 * 1024;
    // From a connection's start, or a request's first byte, to the end of its head.
    std::chrono::milliseconds head_timeout{10'000};
    // A kept-alive connection waiting for its next request.
    std::chrono::milliseconds idle_timeout{5'000};
    // To send one answer to a client that reads slowly.
    std::chrono::milliseconds write_timeout{10'000};
    std::size_t max_requests_per_connection = 100;
    // Connections waiting for a request head at once; past it, the one whose wait ends
    // soonest is closed to make room.
    std::size_t max_waiting_connections = 1024;
    // Threads answering requests whose head has arrived. They never wait for a
    // client to send, so a few per core keep the processors busy; more only add
    // switching.
    std::size_t workers = 8;
    int listen_backlog = 1024;
    // New accounts one client address may take at once, and one more per interval after.
    int new_accounts_burst = 10;
    std::chrono::milliseconds new_account_interval{6'000};
    // Feedback: the longest message and contact taken (bytes of UTF-8), the messages one
    // client address may leave at once and one more per interval after, and how many the
    // store keeps in all; anything past these is answered with a page saying which.
    std::size_t max_feedback_bytes = 4 * 1024;
    int feedback_burst = 5;
    std::chrono::milliseconds feedback_interval{60'000};
    std::int64_t max_feedback_total = 100'000;
    // Offers on one search page, the cheapest of all that match; the page's heading
    // counts them all. A page as long as the client's 5 MiB bound would take seconds to
    // write and read, and nobody scrolls that far.
    std::size_t search_page_offers = 200;
};

class Server {
public:
    // One line per request ("GET /ListAll.aspx?word=... 200"); the default writes to stderr.
    using LogSink = std::function<void(const std::string& line)>;

    explicit Server(Store& store, LogSink log = {}, const ServiceLimits& limits = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds host:port (port 0: any free port), answers on threads of its own from
    // now on, and returns the bound port. Throws when the address cannot be bound.
    int start(const std::string& host, int port);
    // Ends answering and waits for the listening thread, then writes the search index
    // to its file when it changed; harmless when not started.
    void stop();
    // Called on the listening thread when listening ends without stop().
    void on_failure(std::function<void()> handler);
    // Answers HTTPS only, with this certificate and key, instead of plain HTTP; call
    // before start(). The pages' own addresses then say https.
    void serve_tls(std::shared_ptr<const TlsContext> tls);
    // Serves the pictures fetched for feed offers into this data folder instead of
    // drawn ones; call before start().
    void serve_kept_pictures(const std::filesystem::path& data_dir);
    // Keeps the search index in this file between runs: read back at start when it
    // still belongs to the store's catalogue, written after the index was read from
    // the store and when stopping; call before start().
    void keep_index_in(const std::filesystem::path& file);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace hh::service
