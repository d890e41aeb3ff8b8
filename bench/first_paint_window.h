#pragma once
// The start-up bench's reference windows: a plain window of the main window's size that
// prints the monotonic clock at its first paint, in nanoseconds, and ends the program.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace hh::bench {

class FirstPaintWindow : public QWidget {
public:
    FirstPaintWindow() { resize(1020, 700); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (painted_)
            return;
        painted_ = true;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }

private:
    bool painted_ = false;
};

} // namespace hh::bench
