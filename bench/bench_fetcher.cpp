// Times the thumbnail fetcher fetching 200 thumbnails from the bundled service on loopback into an
// empty cache, against a plain sequential libcurl loop that reuses one handle (the
// floor). Both write every picture to its own file in an empty folder.
//
//   bench_fetcher [path/to/hhbj-service]     (or HHBJ_SERVICE_BIN in the environment)
#include "bench/bench_util.h"
#include "platform/http_client.h"
#include "platform/page_capture.h"
#include "platform/page_text.h"
#include "settings/service_address.h"
#include "platform/thumb_cache.h"
#include "search/thumb_fetcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <stdexcept>
#include <vector>

using namespace hh;
using Stopwatch = std::chrono::steady_clock;

namespace {

// The number of distinct products whose thumbnails are fetched; collect stops as soon as it has
// this many and throws if the keywords run out first.
constexpr int kPictures = 200;
// Runs of each side. The order alternates by run, so with three runs the fetcher goes first in
// runs 0 and 2 and the floor in run 1, and each median is the middle of three times.
constexpr int kRuns = 3;
// Searched in this order; each keyword's results add products until kPictures distinct ones are
// found, so later words may never be asked.
const char* const kWords[] = {"舌尖中国", "婴儿奶粉", "左旋肉碱", "减肥药",   "瘦腿精油", "按摩器",   "健身器",
                              "胶原蛋白", "女装新款", "连衣裙",   "长袖T恤",  "女装雪纺", "新款韩版", "情侣装",
                              "亲子装",   "休闲裤",   "身体美白", "防脱生发", "BB霜",     "香奈儿",   "芳草集",
                              "金戒指",   "手链",     "水晶项链", "苹果手机", "安卓手机", "iphone5",  "iphone4",
                              "乐Phone",  "HTC",      "小米手机", "三星手机", "智能手机", "ipad2",    "ipad3",
                              "ipod",     "液晶电视", "自动洗衣机", "电冰箱", "笔记本电脑", "苹果/APPLE", "诺基亚",
                              "联想",     "华为",     "ZTE/中兴", "摩托罗拉", "Sony/索尼", "OPPO/欧普"};

// The bundled service on 127.0.0.1 with a port of its own choosing.
class Service {
public:
    // Port 0 lets the system pick a free port. The constructor then reads standard output until a
    // "listening on" line gives the real port. It throws if the process has not started within 10
    // s or has not announced within 30 s.
    Service(const QString& binary, const QString& data_dir)
    {
        proc_.setProgram(binary);
        proc_.setArguments({"--listen", "127.0.0.1:0", "--data", data_dir});
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        proc_.start();
        if (!proc_.waitForStarted(10000))
            throw std::runtime_error("hhbj-service did not start: " + binary.toStdString());
        static const QRegularExpression ready("listening on [0-9.]+:([0-9]+)");
        QDeadlineTimer deadline(30000);
        QByteArray out;
        // Output is gathered across reads because the announcement can arrive split over several
        // chunks. The loop ends early when waitForReadyRead returns false, for instance when the
        // process exits before announcing.
        while (!deadline.hasExpired() && proc_.waitForReadyRead(int(deadline.remainingTime()))) {
            out += proc_.readAllStandardOutput();
            const auto m = ready.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                host_ = "127.0.0.1:" + m.captured(1);
                return;
            }
        }
        throw std::runtime_error("hhbj-service did not announce its port");
    }
    // Asks the service to stop, and kills it only if it has not finished within 5 s.
    ~Service()
    {
        proc_.terminate();
        if (!proc_.waitForFinished(5000)) {
            proc_.kill();
            proc_.waitForFinished();
        }
    }
    QString host() const { return host_; }

private:
    QProcess proc_;
    QString host_;
};

// The thumbnail addresses of the first distinct products of the hot keywords' results.
QVector<ThumbJob> collect(const QString& host)
{
    // A result row is a page line containing "<TR>", with its product code two lines below and its
    // thumbnail address four lines below. Rows missing either value are skipped, and so are
    // repeated codes, so each job writes a file of its own.
    HttpClient http;
    QVector<ThumbJob> jobs;
    QSet<QString> seen;
    for (const char* word : kWords) {
        const HttpResponse r = http.get(address::list_all(host, QString::fromUtf8(word), {}, {}));
        if (!r.ok)
            throw std::runtime_error("search failed: " + r.error.toStdString());
        PageText page;
        page.set_text(capture_page(r.body, r.content_type));
        for (int n = 0; n < page.line_count(); ++n) {
            if (!page.page_line(n).contains(QLatin1String("<TR>")))
                continue;
            const QString product_code = cell_value(page.page_line(n + 2));
            const QString thumbnail_url = cell_value(page.page_line(n + 4));
            if (product_code.isEmpty() || thumbnail_url.isEmpty() || seen.contains(product_code))
                continue;
            seen.insert(product_code);
            jobs.push_back({product_code, thumbnail_url});
            if (jobs.size() == kPictures)
                return jobs;
        }
    }
    throw std::runtime_error("the hot keywords gave only " + std::to_string(jobs.size()) + " pictures");
}

// Owns one libcurl easy handle. Copying is deleted so the handle is cleaned up exactly once.
class CurlEasy {
public:
    CurlEasy() : h_(curl_easy_init())
    {
        if (!h_)
            throw std::runtime_error("curl_easy_init failed");
    }
    ~CurlEasy() { curl_easy_cleanup(h_); }
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;
    CURL* get() const { return h_; }

private:
    CURL* h_;
};

// libcurl's write callback appends each chunk to the QByteArray given as CURLOPT_WRITEDATA. It
// must return the full byte count, because libcurl treats a shorter return as an error and aborts
// the transfer.
size_t append(char* data, size_t size, size_t n, void* user)
{
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * n));
    return size * n;
}

// The floor: one handle, one connection, a buffer per picture, a plain file write.
double floor_loop(const QVector<ThumbJob>& jobs, const QString& folder)
{
    // The clock starts before the handle is made, so handle setup counts against the floor just as
    // the fetcher's construction counts against it.
    const auto t0 = Stopwatch::now();
    CurlEasy curl;
    QByteArray body;
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    // Keeps any proxy named in the environment out of the loopback requests.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
    for (const ThumbJob& j : jobs) {
        body.clear();
        const QByteArray url = j.thumbnail_url.toUtf8();
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
        if (curl_easy_perform(curl.get()) != CURLE_OK)
            throw std::runtime_error("floor download failed: " + url.toStdString());
        // The path is plain concatenation, so folder must end in "/"; main passes folders that do.
        QFile f(folder + j.product_code + ".jpg");
        if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size())
            throw std::runtime_error("floor write failed");
    }
    return std::chrono::duration<double, std::milli>(Stopwatch::now() - t0).count();
}

double fetcher_run(const QVector<ThumbJob>& jobs, const QString& folder)
{
    // The cache is built before the clock starts, so only the fetcher's construction, start and
    // wait are timed.
    const ThumbCache cache(folder);
    const auto t0 = Stopwatch::now();
    ThumbnailFetcher fetcher(jobs, picture_http_options(10, 20), cache);
    fetcher.start();
    if (!fetcher.wait(std::chrono::minutes(5)))
        throw std::runtime_error("the fetcher did not finish");
    const double ms = std::chrono::duration<double, std::milli>(Stopwatch::now() - t0).count();
    // A run counts only if every job was written; otherwise it throws with the fetcher's last
    // error.
    if (fetcher.counts().written != jobs.size())
        throw std::runtime_error("the fetcher wrote " + std::to_string(fetcher.counts().written) +
                                 " pictures: " + fetcher.last_error().toStdString());
    return ms;
}

using bench::median;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        // The argument wins over HHBJ_SERVICE_BIN.
        QString binary = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("HHBJ_SERVICE_BIN");
        if (binary.isEmpty())
            throw std::runtime_error("give the path of hhbj-service as the argument or in HHBJ_SERVICE_BIN");
        QTemporaryDir dir;
        if (!dir.isValid())
            throw std::runtime_error("cannot create a temporary folder");
        // Declared after dir, so the service is stopped before the temporary folder is removed.
        Service service(binary, dir.filePath("service"));
        const QVector<ThumbJob> jobs = collect(service.host());

        // One pass first, so that neither side pays for the service making its pictures.
        QDir().mkpath(dir.filePath("warm"));
        // Its time is thrown away; this pass only warms the service.
        floor_loop(jobs, dir.filePath("warm") + "/");
        std::vector<double> ours, floor;
        qint64 bytes = 0;
        for (int run = 0; run < kRuns; ++run) {
            // A new folder per run, so each run of both sides starts from an empty cache.
            const QString a = dir.filePath(QStringLiteral("fetcher%1/").arg(run));
            const QString b = dir.filePath(QStringLiteral("floor%1/").arg(run));
            QDir().mkpath(a);
            QDir().mkpath(b);
            // Alternate the order so neither always runs on a warmer machine.
            if (run % 2 == 0) {
                ours.push_back(fetcher_run(jobs, a));
                floor.push_back(floor_loop(jobs, b));
            } else {
                floor.push_back(floor_loop(jobs, b));
                ours.push_back(fetcher_run(jobs, a));
            }
            // Sizes come from the first fetcher folder only, so bytes is the total of one set of
            // kPictures files.
            if (run == 0)
                for (const QFileInfo& f : QDir(a).entryInfoList(QDir::Files))
                    bytes += f.size();
        }
        std::printf("bench_fetcher: %d thumbnails (%lld KiB) from the bundled service on loopback, median of %d runs\n",
                    int(jobs.size()), bytes / 1024, kRuns);
        std::printf("  the fetcher into an empty cache     %8.1f ms\n", median(ours));
        std::printf("  floor: one libcurl handle, in order %8.1f ms\n", median(floor));
        // Above 1 means the fetcher took longer than the floor.
        std::printf("  ratio                               %8.2f\n", median(ours) / median(floor));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_fetcher: %s\n", e.what());
        return 1;
    }
}
