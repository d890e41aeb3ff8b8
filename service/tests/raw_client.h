#pragma once
// A plain TCP client on loopback for requests no HTTP library would send: heads that
// never end, bodies nobody wants, one byte at a time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hh::service::test {

class RawConnection {
public:
    // source: the loopback address to connect from (127.0.0.1 when empty).
    explicit RawConnection(int port, const std::string& source = {})
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            throw std::runtime_error("no socket");
        if (!source.empty()) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, source.c_str(), &local.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
                throw std::runtime_error("cannot bind to " + source);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(std::uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("cannot connect");
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False once the service closed or reset the connection.
    bool send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(size_t(n));
        }
        return true;
    }

    // What arrives until the service closes the connection, or `limit` has passed
    // (closed() tells which).
    std::string read_until_closed(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!closed_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            if (!wait_readable(left))
                break;
            char buffer[16384];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                closed_ = true;
            else
                got.append(buffer, size_t(n));
        }
        return got;
    }

    // Reads what is there within `limit` without waiting for the close.
    std::string read_some(std::chrono::milliseconds limit)
    {
        if (!wait_readable(limit))
            return {};
        char buffer[16384];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            closed_ = true;
            return {};
        }
        return std::string(buffer, size_t(n));
    }

    bool wait_readable(std::chrono::milliseconds limit) const
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, int(limit.count())) > 0;
    }

    bool closed() const { return closed_; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    bool closed_ = false;
};

// The status of the first answer in `text` ("HTTP/1.1 431 ..."), 0 when there is none.
inline int status_of(const std::string& text)
{
    if (text.rfind("HTTP/1.1 ", 0) != 0 || text.size() < 12)
        return 0;
    return std::atoi(text.c_str() + 9);
}

} // namespace hh::service::test
