/*
 * Runs a plain-text SMTP server on a kernel-chosen loopback port, on its own thread. The
 * constructor binds and listens, then starts serve(). serve() accepts one connection at a time and
 * runs session() on it, which answers each command with a fixed reply. Commands, finished messages
 * and the session count are written under mutex_, so the getters can read them from the test
 * thread while a session runs. The destructor sets stop_ and joins the thread before closing the
 * listener.
 */
#include "loopback_smtp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace hh::testing {
namespace {

// Both poll loops wake at least this often, so a set stop_ is noticed within about 50 ms even
// while nothing arrives.
constexpr int kStepMs = 50;
// A client that stops talking without closing frees the server after ten seconds, so the next
// connection can be accepted.
constexpr auto kSessionBound = std::chrono::seconds(10);

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a closed peer into a
// failed send instead of a SIGPIPE, and any send returning zero or less makes the whole call fail.
bool send_all(int fd, const QByteArray& data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

} // namespace

// The zeroed address leaves sin_port at 0, so bind takes any free port, and getsockname reads the
// chosen one back into port_. The thread starts last, only once listening has succeeded; a failed
// step throws.
LoopbackSmtp::LoopbackSmtp(bool reject_recipients) : reject_recipients_(reject_recipients)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the loopback SMTP server cannot listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

// The thread is joined before the listener is closed, so serve() never polls or accepts on a
// closed descriptor.
LoopbackSmtp::~LoopbackSmtp()
{
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

QStringList LoopbackSmtp::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

QList<QByteArray> LoopbackSmtp::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

int LoopbackSmtp::sessions() const
{
    std::lock_guard lock(mutex_);
    return sessions_;
}

void LoopbackSmtp::serve()
{
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kStepMs) <= 0)
            continue;
        // Connections that arrive while a session runs wait in the listen backlog of 4 until this
        // one ends.
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0)
            continue;
        {
            std::lock_guard lock(mutex_);
            // Counted before the greeting is sent, so a session that fails at once still counts.
            ++sessions_;
        }
        session(fd);
        ::close(fd);
    }
}

void LoopbackSmtp::session(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + kSessionBound;
    QByteArray pending;
    bool in_data = false;
    QByteArray data;
    auto reply = [&](const char* text) { return send_all(fd, QByteArray(text) + "\r\n"); };
    if (!reply("220 loopback ESMTP"))
        return;
    // Ends on stop_, on the deadline, on a closed or failed recv, or after QUIT.
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kStepMs) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        // pending keeps a line split across reads until its CRLF arrives. One read may also finish
        // several lines, and the inner loop handles each of them.
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf("\r\n")) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 2);
            if (in_data) {
                // A lone "." ends DATA; the message is stored without it, and its lines keep their
                // CRLF.
                if (line == ".") {
                    in_data = false;
                    {
                        std::lock_guard lock(mutex_);
                        messages_ << data;
                    }
                    data.clear();
                    reply("250 queued");
                } else {
                    // Undoes dot-stuffing: a client line "..x" is stored as ".x". A line starting
                    // with only one dot is kept as it is.
                    data += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
                }
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                // The line is recorded before its reply, so the AUTH-continuation check can find
                // the previous command at size minus 2.
                commands_ << QString::fromUtf8(line);
            }
            // Only the first four letters decide the reply. "AUTH PLAIN abc" splits into three
            // parts and gets 235 at once, while "AUTH LOGIN" gets "334 ". The next line that has
            // no space and follows an AUTH line is taken as the login answer and accepted. EHLO
            // advertises AUTH but never STARTTLS.
            const QByteArray verb = line.left(4).toUpper();
            if (verb == "EHLO")
                reply("250-loopback\r\n250 AUTH PLAIN LOGIN");
            else if (verb == "HELO")
                reply("250 loopback");
            else if (verb == "AUTH" && line.split(' ').size() > 2)
                reply("235 accepted");
            else if (verb == "AUTH")
                reply("334 ");
            else if (verb == "MAIL")
                reply("250 ok");
            else if (verb == "RCPT")
                reply(reject_recipients_ ? "550 no such user" : "250 ok");
            else if (verb == "DATA") {
                // Later lines go to the message body until the lone ".".
                in_data = true;
                reply("354 go on");
            } else if (verb == "QUIT") {
                reply("221 bye");
                return;
            } else if (line.size() > 0 && !line.contains(' ') && commands_.size() > 1 &&
                       commands_[commands_.size() - 2].startsWith(QLatin1String("AUTH")))
                reply("235 accepted");   // the login's answer to "334"
            else
                reply("502 not here");
        }
    }
}

} // namespace hh::testing
