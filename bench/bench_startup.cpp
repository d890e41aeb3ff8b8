// Times the client's start: from exec to the first paint of the start page, against a bare
// Qt window of the same size started in the same run, and against that window showing only
// the start page's hot keywords in their face (what the page's text costs by itself). Each start is a new process in a
// fresh working folder (a new hhmd.dat, the service unreachable); the children print the
// monotonic clock at their first paint. Without an X server (no DISPLAY) both run on the
// offscreen platform.
#include "bench/bench_util.h"
#include "testing/test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <stdexcept>

using namespace hh;
using Stopwatch = std::chrono::steady_clock;

namespace {

constexpr int kDefaultRuns = 9;

double start_ms(const QString& program, const QString& folder)
{
    QProcess child;
    child.setWorkingDirectory(folder);
    const auto t0 = Stopwatch::now();
    child.start(program, {});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        throw std::runtime_error("a start failed: " + program.toStdString());
    const long long painted = QString::fromLatin1(child.readAllStandardOutput()).trimmed().toLongLong();
    return double(painted - std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count()) /
           1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    try {
        const QString dir = QCoreApplication::applicationDirPath();
        const QString window = dir + "/bench_startup_window", bare = dir + "/bench_bare_window",
                      text = dir + "/bench_text_window";
        // A busy machine's figures settle with more starts: the count may be given.
        const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
        std::vector<double> window_ms, bare_ms, text_ms;
        for (int run = 0; run < runs; ++run) {
            testing::TempWorkDir folder;
            folder.make_db();
            QFile ini(folder.file("hhbj.ini"));
            if (!ini.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot write hhbj.ini");
            ini.write("service_host=127.0.0.1:1\nversion_host=127.0.0.1:1\nbrowser_command=/bin/true\nwatch_minutes=0\n");
            ini.close();
            // Alternating evens out a machine that gets busier or quieter during the run.
            bare_ms.push_back(start_ms(bare, folder.path()));
            text_ms.push_back(start_ms(text, folder.path()));
            window_ms.push_back(start_ms(window, folder.path()));
        }
        const double w = bench::median(window_ms), b = bench::median(bare_ms), t = bench::median(text_ms);
        std::printf("bench_startup: platform %s, median of %d starts\n", qgetenv("QT_QPA_PLATFORM").isEmpty()
                                                                           ? "xcb"
                                                                           : qgetenv("QT_QPA_PLATFORM").constData(),
                    runs);
        std::printf("  client, exec to first paint of the start page %8.1f ms\n", w);
        std::printf("  bare Qt window of the same size                %8.1f ms\n", b);
        std::printf("  the same window with the hot keywords only     %8.1f ms\n", t);
        std::printf("  ratio, client to bare window                   %8.2f\n", w / b);
        std::printf("  ratio, hot keywords only to bare window        %8.2f\n", t / b);
        std::printf("  ratio, client to hot keywords only             %8.2f\n", w / t);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_startup: %s\n", e.what());
        return 1;
    }
}
