// The start-up bench's subject: the client's own start (as its main does it) in the
// working folder it is run in. Prints the monotonic clock at the first paint of the start
// page, in nanoseconds, and ends. With HHBJ_BENCH_TRACE set it also prints to stderr when
// each step of the start ended, in ms from main.
#include "platform/font_config_warm_up.h"
#include "platform/guarded.h"
#include "shell/application_setup.h"
#include "shell/error_report.h"
#include "shell/main_window.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

QElapsedTimer since_main;

void mark(const char* step)
{
    if (!qEnvironmentVariableIsEmpty("HHBJ_BENCH_TRACE"))
        std::fprintf(stderr, "  %-28s %8.1f ms\n", step, double(since_main.nsecsElapsed()) / 1e6);
}

class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!painted_ && event->type() == QEvent::Paint && watched->objectName() == QLatin1String("start_page")) {
            painted_ = true;
            mark("first paint");
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("%lld\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
        return false;
    }

private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    since_main.start();
    if (!qEnvironmentVariableIsEmpty("HHBJ_BENCH_TRACE"))
        std::fprintf(stderr, "  main at %lld ns\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                std::chrono::steady_clock::now().time_since_epoch())
                                                .count()));
    hh::FontConfigWarmUp fonts;
    hh::HhbjApplication app(argc, argv);
    mark("application");
    hh::prepare_application(app);
    fonts.wait();
    FirstPaint watch;
    app.installEventFilter(&watch);
    std::unique_ptr<hh::MainWindow> window;
    if (!hh::guarded([&] { window = std::make_unique<hh::MainWindow>(); }))
        return 1;
    mark("window made");
    window->show();
    mark("window shown");
    return app.exec();
}
