// Downloads bounded in time and size: a server that trickles, one that sends too much.
#include "platform/http_client.h"
#include "platform/page_holder.h"
#include "testing/loopback_server.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace hh {
namespace {

using namespace std::chrono_literals;

constexpr qint64 kLimit = 256 * 1024;
constexpr size_t kTwoGigabytes = size_t(2) * 1024 * 1024 * 1024;

// The peak resident memory of this process so far (VmHWM), in bytes; -1 where the system
// does not say.
qint64 peak_resident_bytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Trickles and floods; a stream is paced by the gate, which the server releases as it stops.
class LimitServer : public testing::LoopbackServer {
public:
    LimitServer()
        : LoopbackServer([this](httplib::Server& server, testing::Gate& gate) {
              // One byte every 100 ms for 20 s: never silent long enough to stall.
              server.Get("/trickle", [&gate](const httplib::Request&, httplib::Response& res) {
                  res.set_chunked_content_provider("image/jpeg", [&gate](size_t offset, httplib::DataSink& sink) {
                      if (offset >= 200 || gate.released_within(100ms)) {
                          sink.done();
                          return true;
                      }
                      return sink.write("x", 1);
                  });
              });
              // Four times the limit, its length announced.
              server.Get("/big-announced", [](const httplib::Request&, httplib::Response& res) {
                  res.set_content(std::string(size_t(4 * kLimit), 'a'), "text/html");
              });
              // 64 MB in chunks, its length not announced.
              server.Get("/big-chunked", [this](const httplib::Request&, httplib::Response& res) {
                  res.set_chunked_content_provider("text/html", [this](size_t offset, httplib::DataSink& sink) {
                      sent_ = offset;
                      if (offset >= 64u * 1024 * 1024) {
                          sink.done();
                          return true;
                      }
                      static const std::string chunk(64 * 1024, 'b');
                      return sink.write(chunk.data(), chunk.size());
                  });
              });
              // Two gigabytes, made as they are sent, with and without their length announced.
              server.Get("/2g-chunked", [this](const httplib::Request&, httplib::Response& res) {
                  res.set_chunked_content_provider("text/html", [this](size_t offset, httplib::DataSink& sink) {
                      sent_ = offset;
                      if (offset >= kTwoGigabytes) {
                          sink.done();
                          return true;
                      }
                      static const std::string chunk(256 * 1024, 'd');
                      return sink.write(chunk.data(), chunk.size());
                  });
              });
              server.Get("/2g-announced", [this](const httplib::Request&, httplib::Response& res) {
                  res.set_content_provider(kTwoGigabytes, "image/jpeg",
                                           [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                               sent_ = offset;
                                               static const std::string chunk(256 * 1024, 'e');
                                               return sink.write(chunk.data(), std::min(length, chunk.size()));
                                           });
              });
              server.Get("/exact", [](const httplib::Request&, httplib::Response& res) {
                  res.set_content(std::string(size_t(kLimit), 'c'), "image/jpeg");
              });
          })
    {
    }
    QByteArray url(const char* path) const { return LoopbackServer::url(QString::fromLatin1(path)).toLatin1(); }
    size_t sent() const { return sent_; }

private:
    std::atomic<size_t> sent_{0};
};

HttpOptions bounded(long total_timeout_s, qint64 max_bytes)
{
    HttpOptions options;
    options.use_proxy = false;
    options.connect_timeout_s = 5;
    options.stall_timeout_s = 5;
    options.total_timeout_s = total_timeout_s;
    options.max_bytes = max_bytes;
    return options;
}

TEST(HttpLimitsTest, ATrickleEndsAtTheOverallTimeOut)
{
    LimitServer server;
    for (const HttpOptions& options : {bounded(1, 0), picture_http_options(5, 5, 1, kLimit)}) {
        HttpClient client(options);
        const HttpResponse r = client.get(server.url("/trickle"));
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.startsWith("Timeout")) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QStringLiteral("1 秒内未下载完成"))) << r.error.toStdString();
        EXPECT_LT(r.body.size(), 200);
    }
}

TEST(HttpLimitsTest, AnAnswerOverTheLimitIsCutOff)
{
    for (const char* path : {"/big-announced", "/big-chunked"}) {
        LimitServer server;
        HttpClient client(bounded(60, kLimit));
        const HttpResponse r = client.get(server.url(path));
        EXPECT_FALSE(r.ok) << path;
        EXPECT_TRUE(r.body.isEmpty()) << path;
        EXPECT_TRUE(r.error.contains(QStringLiteral("超过 %1 字节").arg(kLimit))) << r.error.toStdString();
        // Cut off while receiving, not after the whole answer has been read.
        EXPECT_LT(server.sent(), size_t(8 * 1024 * 1024)) << path;
        try {
            client.get_or_throw(server.url(path));
            ADD_FAILURE() << "no error for " << path;
        } catch (const HttpError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

// Whatever the options a download path builds, none can ask for an unbounded transfer: a
// two-gigabyte answer is refused on each after a few megabytes, and the memory stays far
// below the answer's size.
TEST(HttpLimitsTest, ATwoGigabyteAnswerIsRefusedOnEveryPathAndMemoryStaysBounded)
{
    HttpOptions unbounded;   // as a caller that asks for no limit at all would build it
    unbounded.use_proxy = false;
    unbounded.max_bytes = 0;
    unbounded.total_timeout_s = 0;
    HttpOptions huge = unbounded;
    huge.max_bytes = qint64(1) << 40;
    huge.total_timeout_s = 10000000000;
    HttpOptions plain;
    plain.use_proxy = false;
    // What the peak may grow by: the buffer's growth to the limit, the loopback server's
    // threads and the page holders' (about 80 to 100 MB here), far below the answer's
    // 2 GB. The peak only rises, so the case with the largest limit comes last.
    constexpr qint64 kBound = 160 * 1024 * 1024;
    const struct {
        const char* name;
        HttpOptions options;
        PageReading reading;
        qint64 bound;
    } paths[] = {
        {"pages and listings", plain, PageReading::Full, kBound},
        {"history", plain, PageReading::TableRows, kBound},
        {"no limit asked", unbounded, PageReading::Full, kBound},
        {"pictures", picture_http_options(5, 5, 60, kDefaultPictureMaxBytes), PageReading::Full, kBound},
        {"limits beyond the ceilings", huge, PageReading::Full, kBound + 4 * kMaxDownloadMaxBytes},
    };
    const qint64 before = peak_resident_bytes();
    if (before < 0)
        GTEST_SKIP() << "/proc/self/status gives no VmHWM here";
    for (const auto& p : paths) {
        for (const char* path : {"/2g-chunked", "/2g-announced"}) {
            LimitServer server;
            // The client alone, as the watch, hhbj-watch and the picture fetchers use it.
            HttpClient client(p.options);
            const HttpResponse r = client.get(server.url(path));
            EXPECT_FALSE(r.ok) << p.name << " " << path;
            EXPECT_EQ(r.failure, HttpFailure::TooLarge) << p.name << " " << path << ": " << r.error.toStdString();
            EXPECT_TRUE(r.body.isEmpty());
            EXPECT_LE(client.options().max_bytes, kMaxDownloadMaxBytes);
            EXPECT_LT(server.sent(), size_t(300) * 1024 * 1024) << p.name << " " << path;
            // A page holder over the same options (search, favourites, account, history).
            PageHolder holder(p.options, nullptr, p.reading);
            QSignalSpy done(&holder, &PageHolder::document_complete);
            holder.navigate(server.url(path));
            ASSERT_TRUE(done.wait(120000)) << p.name << " " << path;
            EXPECT_FALSE(done.at(0).at(0).toBool());
            EXPECT_TRUE(holder.text().failure().contains(QStringLiteral("过大"))) << holder.text().failure().toStdString();
            const qint64 peak = peak_resident_bytes();
            EXPECT_LT(peak - before, p.bound) << p.name << " " << path << ": peak grew by " << (peak - before) << " bytes";
        }
    }
}

TEST(HttpLimitsTest, AnAnswerOfExactlyTheLimitPasses)
{
    LimitServer server;
    HttpClient client(bounded(60, kLimit));
    const HttpResponse r = client.get(server.url("/exact"));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.body.size(), kLimit);
    // The limit is the client's, not the transfer's: the next answer may be as long.
    EXPECT_TRUE(client.get(server.url("/exact")).ok);
}

TEST(HttpLimitsTest, PictureOptionsCarryTheLimits)
{
    const HttpOptions defaults = picture_http_options();
    EXPECT_EQ(defaults.total_timeout_s, 60);
    EXPECT_EQ(defaults.max_bytes, kDefaultPictureMaxBytes);
    const HttpOptions set = picture_http_options(3, 4, 5, 6);
    EXPECT_EQ(set.connect_timeout_s, 3);
    EXPECT_EQ(set.stall_timeout_s, 4);
    EXPECT_EQ(set.total_timeout_s, 5);
    EXPECT_EQ(set.max_bytes, 6);
}

} // namespace
} // namespace hh
