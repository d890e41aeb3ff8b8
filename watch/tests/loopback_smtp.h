#pragma once
// A small SMTP server on 127.0.0.1 for the mail channel's tests: it takes one session at a
// time in plain text, answers as told, and records the commands and the message. It never
// offers STARTTLS, so a client that demands it must give up. Every wait is bounded; the
// destructor stops it.
#include <QByteArray>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

namespace hh::testing {

class LoopbackSmtp {
public:
    // reject_recipients: RCPT TO answered with 550.
    explicit LoopbackSmtp(bool reject_recipients = false);
    ~LoopbackSmtp();
    LoopbackSmtp(const LoopbackSmtp&) = delete;
    LoopbackSmtp& operator=(const LoopbackSmtp&) = delete;

    int port() const { return port_; }
    QStringList commands() const;   // every line the client sent outside DATA
    QList<QByteArray> messages() const;
    int sessions() const;

private:
    void serve();
    void session(int fd);

    int listener_ = -1;
    int port_ = 0;
    bool reject_recipients_;
    std::atomic_bool stop_{false};
    mutable std::mutex mutex_;
    QStringList commands_;
    QList<QByteArray> messages_;
    int sessions_ = 0;
    std::thread thread_;
};

} // namespace hh::testing
