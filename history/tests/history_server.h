#pragma once
// A stand-in for the service's history page on an ephemeral loopback port: the page of an
// offer is whatever the test put there, and an unknown offer gets an empty table.
#include "platform/text_codec.h"
#include "testing/loopback_server.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hh::testing {

struct HistoryRow {
    QString at;      // the time cell as sent
    QString price;   // the price cell as sent
};

// "YYYY-MM-DD HH:MM:SS" of a moment days (and hours) away from now_ms, in the process's
// zone, as the service writes it.
inline QString time_from(qint64 now_ms, double days)
{
    return QDateTime::fromMSecsSinceEpoch(now_ms + qint64(days * 24 * 3600 * 1000), QTimeZone::systemTimeZone())
        .toString("yyyy-MM-dd HH:mm:ss");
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
        : server_([this](httplib::Server& server, Gate&) {
              server.Get("/PriceHistory.aspx", [this](const httplib::Request& req, httplib::Response& res) {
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
          }, port)
    {
    }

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
    QString host() const { return server_.host(); }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> pages_;
    int requests_ = 0;
    // Last, so it stops before the pages it serves go.
    LoopbackServer server_;
};

} // namespace hh::testing
