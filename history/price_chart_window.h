#pragma once
// "价格走势": the price of one offer over time, loaded from the service off the window's
// thread and drawn as a step line with the range's lowest, highest, average and current
// price beside it. Each offer gets a window of its own; all of them go with their owner.
#include "history/price_stats.h"
#include "platform/clock.h"
#include "platform/http_client.h"

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QStackedWidget;
class QValueAxis;

namespace hh {

class AppSettings;
class PageHolder;

class PriceChartWindow : public QWidget {
    Q_OBJECT
public:
    // What the window shows.
    enum class State { Loading, Chart, Unreachable, Empty };

    // The entry point for the grids: shows the window of offer bh, a new one or the one
    // already open for it (raised), as a window of its own that closes with owner.
    // clock: where "now" ends every range; it must outlive the window.
    static PriceChartWindow* open(QWidget* owner, const AppSettings& settings, const QString& bh,
                                  const QString& product_name, const Clock& clock = system_clock());

    PriceChartWindow(const QString& service_host, const HttpOptions& options, const QString& bh,
                     const QString& product_name, QWidget* owner, const Clock& clock = system_clock());
    ~PriceChartWindow() override;

    QString bh() const { return bh_; }
    State state() const { return state_; }
    HistoryRange range() const { return range_; }
    // As the range buttons do.
    void set_range(HistoryRange range);
    // Asks the service again; the window says it is loading until the answer is shown.
    void reload();

signals:
    // A load has completed and what it brought (chart or message) is on screen.
    void outcome_shown(hh::PriceChartWindow::State state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void history_arrived(bool from_server);
    void show_message(State state, const QString& text);
    void draw_range();
    void show_tip(const QPoint& view_pos, const QPoint& global_pos);

    const Clock& clock_;
    QString service_host_;
    QString bh_;
    QString product_name_;
    PageHolder* loader_ = nullptr;

    State state_ = State::Loading;
    HistoryRange range_ = HistoryRange::Days180;
    PriceHistory history_;
    qint64 loaded_at_ms_ = 0;   // "now" for every range of this load, so switching keeps the figures
    RangeSteps shown_;

    QStackedWidget* pages_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* retry_ = nullptr;
    QButtonGroup* ranges_ = nullptr;
    QChartView* view_ = nullptr;
    QLineSeries* line_ = nullptr;
    QScatterSeries* lowest_mark_ = nullptr;
    QDateTimeAxis* time_axis_ = nullptr;
    QValueAxis* price_axis_ = nullptr;
    QLabel* lowest_ = nullptr;
    QLabel* highest_ = nullptr;
    QLabel* average_ = nullptr;
    QLabel* current_ = nullptr;
};

} // namespace hh
