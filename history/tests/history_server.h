#pragma once
// A stand-in for the service's history page on an ephemeral loopback port: the page of an
// offer is whatever the test put there, and an unknown offer gets an empty table.
#include "platform/text_codec.h"

#include <QDateTime>
#include <QString>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hh::testing {

struct HistoryRow {
    QString at;      // the time cell as sent
    QString price;   // the price cell as sent
};

// "YYYY-MM-DD HH:MM:SS" of a moment days (and hours) away from now, local time.
inline QString time_from_now(double days)
{
    return QDateTime::currentDateTime().addMSecs(qint64(days * 24 * 3600 * 1000)).toString("yyyy-MM-dd HH:mm:ss");
}

// The page as the service frames it, in GBK.
inline std::string history_page(const std::vector<HistoryRow>& rows)
{
    QString html = QStringLiteral("<html><head><title>价格走势</title></head><body><table>");
    for (const HistoryRow& row : rows)
        html += "<tr><td>" + row.at + "</td><td>" + row.price + "</td></tr>";
    html += QStringLiteral("</table></body></html>");
    return to_gbk(html).toStdString();
}

class HistoryServer {
public:
    // port 0: any free one.
    explicit HistoryServer(int port = 0)
    {
        server_.Get("/PriceHistory.aspx", [this](const httplib::Request& req, httplib::Response& res) {
            // Two offers stand for a busy service and one that sends without end.
            if (req.get_param_value("i") == "429") {
                res.status = 429;
                res.set_content("<html><body>busy</body></html>", "text/html");
                return;
            }
            if (req.get_param_value("i") == "2000000000") {
                res.set_chunked_content_provider("text/html", [](size_t offset, httplib::DataSink& sink) {
                    if (offset >= size_t(2000000000)) {
                        sink.done();
                        return true;
                    }
                    static const std::string rows = [] {
                        std::string r;
                        while (r.size() < 256 * 1024)
                            r += "<tr><td>2024-05-01 12:00:00</td><td>9</td></tr>";
                        return r;
                    }();
                    return sink.write(rows.data(), rows.size());
                });
                return;
            }
            std::string body;
            {
                std::lock_guard lock(mutex_);
                ++requests_;
                const auto it = pages_.find(req.get_param_value("i"));
                body = it != pages_.end() ? it->second : history_page({});
            }
            res.set_content(body, "text/html; charset=gbk");
        });
        server_.set_tcp_nodelay(true);
        if (port == 0) {
            port_ = server_.bind_to_any_port("127.0.0.1");
        } else if (server_.bind_to_port("127.0.0.1", port)) {
            port_ = port;
        }
        if (port_ <= 0)
            throw std::runtime_error("cannot bind the history server");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~HistoryServer()
    {
        server_.stop();
        thread_.join();
    }
    HistoryServer(const HistoryServer&) = delete;
    HistoryServer& operator=(const HistoryServer&) = delete;

    void set_page(const std::string& bh, std::string page)
    {
        std::lock_guard lock(mutex_);
        pages_[bh] = std::move(page);
    }
    void set_history(const std::string& bh, const std::vector<HistoryRow>& rows) { set_page(bh, history_page(rows)); }
    int requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    QString host() const { return QStringLiteral("127.0.0.1:") + QString::number(port_); }

private:
    httplib::Server server_;
    std::mutex mutex_;
    std::map<std::string, std::string> pages_;
    int requests_ = 0;
    std::thread thread_;
    int port_ = 0;
};

// A loopback port nobody listens on: bound once, then closed.
inline int closed_loopback_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!bound)
        throw std::runtime_error("cannot find a free port");
    return ntohs(address.sin_port);
}

} // namespace hh::testing
