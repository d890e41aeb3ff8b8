// Opens the 价格走势 window for an offer with five years of daily prices (1,800 points),
// from the request to the first paint of its chart, and draws the same points in a bare
// QChartView in the same run. The window's extra work is the page load over loopback,
// its capture and reading, the figures and the step line.
#include "bench/bench_util.h"
#include "history/price_chart_window.h"
#include "history/tests/history_server.h"
#include "settings/app_settings.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineSeries>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kDays = 1800;
constexpr int kRounds = 21;
constexpr int kDeadlineMs = 20000;
const QSize kWindowSize(820, 460);

// Slow swings, a yearly sale and day-to-day noise: nearly every day a new price.
std::vector<hh::testing::HistoryRow> five_years()
{
    std::vector<hh::testing::HistoryRow> rows;
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(hh::system_clock().now_ms()).addDays(-kDays);
    quint32 seed = 12345;
    for (int d = 0; d < kDays; ++d) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = double(seed >> 24) / 255.0 * 30 - 15;
        const double sale = d % 365 > 310 && d % 365 < 320 ? -300 : 0;
        const double price = std::round((1999 + 250 * std::sin(d / 60.0) + sale + noise) * 2) / 2;
        rows.push_back({first.addDays(d).toString("yyyy-MM-dd HH:mm:ss"), QString::number(price, 'f', 1)});
    }
    return rows;
}

// Notes whether a widget has painted since it was last reset.
class PaintWatch : public QObject {
public:
    std::function<bool()> counts = [] { return true; };
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && counts())
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Runs the event loop until done() or the deadline; the event that makes done() true
// has been handled in full (a paint has reached the backing store) when this returns.
bool run_until(const std::function<bool()>& done)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(kDeadlineMs);
    while (!done()) {
        if (!deadline.isActive())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct Timing {
    double loaded_ms = 0;   // the request to the chart's data on screen (not yet painted)
    double painted_ms = 0;  // the request to the chart's first paint
};

Timing open_window(QWidget& owner, const hh::AppSettings& settings)
{
    QElapsedTimer clock;
    clock.start();
    auto* window = hh::PriceChartWindow::open(&owner, settings, "1", QStringLiteral("五年的商品"));
    Timing t;
    bool loaded = false;
    QObject::connect(window, &hh::PriceChartWindow::outcome_shown, window, [&] {
        loaded = true;
        t.loaded_ms = double(clock.nsecsElapsed()) / 1e6;
    });
    PaintWatch watch;
    watch.counts = [window] { return window->state() == hh::PriceChartWindow::State::Chart; };
    window->findChild<QChartView*>("chart")->viewport()->installEventFilter(&watch);
    if (!run_until([&] { return watch.painted; }) || window->state() != hh::PriceChartWindow::State::Chart)
        throw std::runtime_error("the window did not draw its chart");
    t.painted_ms = double(clock.nsecsElapsed()) / 1e6;
    if (!loaded)
        throw std::runtime_error("the chart painted before the load was reported");
    delete window;
    return t;
}

double open_bare(const std::vector<QPointF>& points)
{
    QElapsedTimer clock;
    clock.start();
    auto* chart = new QChart;
    chart->legend()->hide();
    auto* series = new QLineSeries;
    series->replace(QList<QPointF>(points.begin(), points.end()));
    chart->addSeries(series);
    chart->createDefaultAxes();
    QChartView view(chart);
    view.resize(kWindowSize);
    PaintWatch watch;
    view.viewport()->installEventFilter(&watch);
    view.show();
    if (!run_until([&] { return watch.painted; }))
        throw std::runtime_error("the bare chart did not paint");
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    hh::testing::HistoryServer server;
    const auto rows = five_years();
    server.set_history("1", rows);
    std::vector<QPointF> points;
    for (const auto& row : rows)
        points.emplace_back(qreal(QDateTime::fromString(row.at, "yyyy-MM-dd HH:mm:ss").toMSecsSinceEpoch()),
                            row.price.toDouble());

    hh::AppSettings settings;
    settings.set("service_host", server.host());
    QWidget owner;

    // One of each first: fonts, plugins and the chart's first-use work are not what is measured.
    open_window(owner, settings);
    open_bare(points);

    std::vector<double> loaded, window, bare;
    for (int i = 0; i < kRounds; ++i) {
        const Timing t = open_window(owner, settings);
        loaded.push_back(t.loaded_ms);
        window.push_back(t.painted_ms);
        bare.push_back(open_bare(points));
    }
    const double w = hh::bench::median(window);
    const double b = hh::bench::median(bare);
    const double w_best = *std::min_element(window.begin(), window.end());
    const double b_best = *std::min_element(bare.begin(), bare.end());
    // The best round is what a machine without other load gives; the median what this one gave.
    std::printf("price chart, %d daily prices, %d rounds (QT_QPA_PLATFORM=%s)          median      best\n", kDays,
                kRounds, qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("  价格走势 window, request to data shown:   %8.2f ms %8.2f ms\n", hh::bench::median(loaded),
                *std::min_element(loaded.begin(), loaded.end()));
    std::printf("  价格走势 window, request to first paint:  %8.2f ms %8.2f ms\n", w, w_best);
    std::printf("  bare QChartView, same points to paint:   %8.2f ms %8.2f ms\n", b, b_best);
    std::printf("  ratio window / bare (aim: at most 2x):   %8.2fx  %8.2fx\n", b > 0 ? w / b : 0.0,
                b_best > 0 ? w_best / b_best : 0.0);
    return 0;
}
