/*
 * Loads the price history page for one bh from the service, reads its table rows and draws the
 * chosen range as a step line with a lowest-price marker and summary figures, plus a tooltip that
 * follows the mouse. The constructor starts the load, builds the widgets and shows the loading
 * message; history_arrived then picks the message page or the chart page. set_range redraws only
 * in the Chart state, and draw_range rebuilds shown_ from history_ and loaded_at_ms_. show_tip
 * looks steps up in that same shown_, so it stays in step with what is drawn.
 */
#include "price_chart_window.h"

#include "platform/guarded.h"
#include "platform/page_holder.h"
#include "platform/price_text.h"
#include "settings/app_settings.h"
#include "settings/http_options.h"
#include "settings/service_address.h"

#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QStackedWidget>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace hh {
namespace {

// 12 * 60 * 60 * 1000 = 43,200,000 ms; it pads very short ranges and sets the date-format
// threshold.
constexpr qint64 kHalfDayMs = 12LL * 60 * 60 * 1000;

const QString kTitle = QStringLiteral("价格走势");

struct RangeButton {
    HistoryRange range;
    const char* object_name;
    Qt::Key key;   // with Alt, from the keyboard
};

// Each button's group id is int(range), so idClicked converts straight back with HistoryRange(id);
// the keys give Alt+1 to Alt+4.
const RangeButton kRangeButtons[] = {
    {HistoryRange::Days30, "range_30", Qt::Key_1},
    {HistoryRange::Days90, "range_90", Qt::Key_2},
    {HistoryRange::Days180, "range_180", Qt::Key_3},
    {HistoryRange::All, "range_all", Qt::Key_4},
};

QString loading_text()
{
    return QStringLiteral("正在加载价格走势……");
}

QLabel* figure_label(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// Only direct children are searched; an existing match for the same bh is restored and raised
// instead of opening a second window.
PriceChartWindow* PriceChartWindow::open(QWidget* owner, const AppSettings& settings, const QString& bh,
                                         const QString& product_name, const Clock& clock)
{
    for (auto* existing : owner->findChildren<PriceChartWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A window closed a moment ago is on its way out: a new one takes its place.
        if (existing->bh() == bh && existing->isVisible()) {
            existing->showNormal();
            existing->raise();
            existing->activateWindow();
            return existing;
        }
    }
    // The page options every other page load takes, the authorities of ca_file among them.
    auto* window = new PriceChartWindow(settings.service_host(), page_http_options(settings), bh, product_name, owner, clock);
    window->show();
    return window;
}

PriceChartWindow::PriceChartWindow(const QString& service_host, const HttpOptions& options, const QString& bh,
                                   const QString& product_name, QWidget* owner, const Clock& clock)
    : QWidget(owner, Qt::Window), clock_(clock), service_host_(service_host), bh_(bh), product_name_(product_name)
{
    // Closing deletes the window, so a closed one leaves the owner's children once its deletion
    // runs.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("price_chart"));
    // Passing nullptr gives a title without figures until a range has been drawn.
    setWindowTitle(chart_title(product_name_, range_, nullptr));
    // The history page is one plain table of up to thousands of rows: only its rows are read.
    loader_ = new PageHolder(options, this, PageReading::TableRows);
    connect(loader_, &PageHolder::document_complete, this,
            guarded_slot([this](bool from_server) { history_arrived(from_server); }));
    // The page loads while the window builds itself: the answer is only handled once
    // the constructor is done.
    loader_->navigate(address::price_history(service_host_, bh_));
    // Built before show_message, which needs message_, retry_ and pages_.
    build();
    show_message(State::Loading, loading_text());
}

PriceChartWindow::~PriceChartWindow() = default;

void PriceChartWindow::build()
{
    resize(820, 460);
    auto* layout = new QVBoxLayout(this);

    auto* name = new QLabel(product_name_, this);
    name->setObjectName(QStringLiteral("product_name"));
    // The name comes from a merchant's page: shown as it stands, never as markup.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    layout->addWidget(name);

    auto* buttons = new QHBoxLayout;
    ranges_ = new QButtonGroup(this);
    ranges_->setExclusive(true);
    for (const RangeButton& b : kRangeButtons) {
        auto* button = new QPushButton(range_caption(b.range), this);
        button->setObjectName(QString::fromLatin1(b.object_name));
        const QKeySequence shortcut(Qt::ALT | b.key);
        button->setShortcut(shortcut);
        button->setToolTip(shortcut.toString(QKeySequence::NativeText));
        button->setCheckable(true);
        // Only the button matching the starting range_ begins checked.
        button->setChecked(b.range == range_);
        ranges_->addButton(button, int(b.range));
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(ranges_, &QButtonGroup::idClicked, this,
            guarded_slot([this](int id) { set_range(HistoryRange(id)); }));

    // Page index 0 is the message page and index 1 the chart page, in the order they are added;
    // show_message and history_arrived rely on these indices.
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_, 1);

    // The message page: loading, unreachable or empty.
    auto* message_page = new QWidget(pages_);
    auto* message_layout = new QVBoxLayout(message_page);
    message_ = new QLabel(message_page);
    message_->setObjectName(QStringLiteral("message"));
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    retry_ = new QPushButton(QStringLiteral("重新加载"), message_page);
    retry_->setObjectName(QStringLiteral("retry"));
    connect(retry_, &QPushButton::clicked, this, guarded_slot([this] { reload(); }));
    message_layout->addStretch();
    message_layout->addWidget(message_);
    message_layout->addWidget(retry_, 0, Qt::AlignHCenter);
    message_layout->addStretch();
    pages_->addWidget(message_page);

    // The chart page: the line and, beside it, the figures of the range.
    auto* chart_page = new QWidget(pages_);
    auto* chart_layout = new QHBoxLayout(chart_page);
    chart_layout->setContentsMargins(0, 0, 0, 0);

    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    line_ = new QLineSeries(chart);
    line_->setName(kTitle);
    lowest_mark_ = new QScatterSeries(chart);
    lowest_mark_->setName(QStringLiteral("最低价"));
    lowest_mark_->setMarkerSize(11);
    lowest_mark_->setColor(QColor(0x1a, 0x9e, 0x3f));
    lowest_mark_->setBorderColor(Qt::white);
    lowest_mark_->setPointLabelsVisible(true);
    // Unclipped so the lowest label still shows when the point sits at the plot's edge.
    lowest_mark_->setPointLabelsClipping(false);
    chart->addSeries(line_);
    chart->addSeries(lowest_mark_);
    time_axis_ = new QDateTimeAxis(chart);
    time_axis_->setTickCount(6);
    price_axis_ = new QValueAxis(chart);
    chart->addAxis(time_axis_, Qt::AlignBottom);
    chart->addAxis(price_axis_, Qt::AlignLeft);
    // Both series share both axes, so the marker lands on the line.
    for (auto* series : {static_cast<QAbstractSeries*>(line_), static_cast<QAbstractSeries*>(lowest_mark_)}) {
        series->attachAxis(time_axis_);
        series->attachAxis(price_axis_);
    }
    view_ = new QChartView(chart, chart_page);
    view_->setObjectName(QStringLiteral("chart"));
    view_->setRenderHint(QPainter::Antialiasing);
    // Tracking on the view and its viewport delivers moves with no button held; the filter on the
    // viewport feeds show_tip.
    view_->setMouseTracking(true);
    view_->viewport()->setMouseTracking(true);
    view_->viewport()->installEventFilter(this);
    chart_layout->addWidget(view_, 1);

    auto* figures = new QVBoxLayout;
    lowest_ = figure_label("lowest", chart_page);
    highest_ = figure_label("highest", chart_page);
    average_ = figure_label("average", chart_page);
    current_ = figure_label("current", chart_page);
    QFont bold = current_->font();
    bold.setBold(true);
    current_->setFont(bold);
    figures->setSpacing(8);
    figures->addStretch();
    for (QLabel* label : {current_, lowest_, highest_, average_})
        figures->addWidget(label);
    figures->addStretch();
    chart_layout->addLayout(figures);
    pages_->addWidget(chart_page);
}

// The completion comes back through history_arrived, like the first load.
void PriceChartWindow::reload()
{
    show_message(State::Loading, loading_text());
    loader_->navigate(address::price_history(service_host_, bh_));
}

void PriceChartWindow::history_arrived(bool from_server)
{
    // Cleared first so that a failed or empty load leaves no stale range for show_tip to find.
    history_.clear();
    shown_ = {};
    if (!from_server) {
        // A refusal or a busy service says so; only a failure without a known cause is
        // taken for the network.
        const QString failure = loader_->text().failure();
        show_message(State::Unreachable, failure.isEmpty()
                                             ? QStringLiteral("无法连接比价服务，暂时不能显示价格走势。请检查网络连接后重新加载。")
                                             : failure + QStringLiteral("暂时不能显示价格走势。"));
    } else {
        history_ = read_price_history(loader_->text());
        // Ranges are measured from the moment of arrival, so switching ranges later keeps the same
        // reference point instead of the current time.
        loaded_at_ms_ = clock_.now_ms();
        if (history_.empty()) {
            show_message(State::Empty, QStringLiteral("该商品暂无历史价格记录。"));
        } else {
            state_ = State::Chart;
            draw_range();
            pages_->setCurrentIndex(1);
        }
    }
    // Emitted on every branch, with the state each branch has just set.
    emit outcome_shown(state_);
}

void PriceChartWindow::show_message(State state, const QString& text)
{
    state_ = state;
    setWindowTitle(chart_title(product_name_, range_, nullptr));
    message_->setText(text);
    // Only the Unreachable state offers a retry; Loading and Empty hide it.
    retry_->setVisible(state == State::Unreachable);
    QToolTip::hideText();
    pages_->setCurrentIndex(0);
}

void PriceChartWindow::set_range(HistoryRange range)
{
    range_ = range;
    // Keeps the group in step when the range is set by code; no change if the button is already
    // checked or missing.
    if (QAbstractButton* button = ranges_->button(int(range)); button && !button->isChecked())
        button->setChecked(true);
    // In other states only range_ is stored, and the next draw uses it.
    if (state_ == State::Chart)
        draw_range();
}

void PriceChartWindow::draw_range()
{
    shown_ = range_steps(history_, range_, loaded_at_ms_);
    const auto stats = price_stats(shown_);
    if (!stats)
        return;   // a non-empty history always has a non-empty range

    const std::vector<QPointF> points = step_line(shown_);
    line_->replace(QList<QPointF>(points.begin(), points.end()));
    // A single point at the lowest price and the time it occurred.
    lowest_mark_->replace(QList<QPointF>{QPointF(qreal(stats->lowest.at_ms), stats->lowest.price)});
    lowest_mark_->setPointLabelsFormat(QStringLiteral("最低 ") + price_text(stats->lowest.amount));

    qint64 from = shown_.start_ms;
    qint64 to = shown_.end_ms;
    // Example: a single-point range with from equal to to becomes a one-day span, so the time axis
    // never has zero width.
    if (to - from < kHalfDayMs) {
        from -= kHalfDayMs;
        to += kHalfDayMs;
    }
    // 365 * 2 * kHalfDayMs is 365 days; spans longer than that are labelled year-month, shorter
    // ones month-day.
    time_axis_->setFormat(to - from > 365LL * 2 * kHalfDayMs ? QStringLiteral("yyyy-MM") : QStringLiteral("MM-dd"));
    time_axis_->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));

    const PriceScale scale = price_scale(stats->lowest.price, stats->highest.price);
    price_axis_->setRange(scale.min, scale.max);
    price_axis_->setTickCount(scale.ticks);
    // With decimals 2 the format is "%.2f".
    price_axis_->setLabelFormat(QStringLiteral("%.") + QString::number(scale.decimals) + QStringLiteral("f"));

    // &*stats points at the optional's value, so the title shows the range's figures.
    setWindowTitle(chart_title(product_name_, range_, &*stats));
    const StatsTexts texts = stats_texts(*stats);
    lowest_->setText(texts.lowest);
    highest_->setText(texts.highest);
    average_->setText(texts.average);
    current_->setText(texts.current);
}

bool PriceChartWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only the viewport's moves are handled; every event is still passed on and none is consumed.
    if (watched == view_->viewport() && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        guarded([&] { show_tip(move->position().toPoint(), move->globalPosition().toPoint()); });
    }
    return QWidget::eventFilter(watched, event);
}

void PriceChartWindow::show_tip(const QPoint& view_pos, const QPoint& global_pos)
{
    QChart* chart = view_->chart();
    // Maps the viewport point to the scene, then into chart coordinates.
    const QPointF in_chart = chart->mapFromScene(view_->mapToScene(view_pos));
    std::optional<PricePoint> step;
    qint64 at = 0;
    // Outside the plot area, or while a message page shows, step stays empty and the tip is
    // hidden.
    if (state_ == State::Chart && chart->plotArea().contains(in_chart)) {
        // The x value on line_'s axes is milliseconds since the epoch, which step_at uses to find
        // the step covering that moment.
        at = qint64(chart->mapToValue(in_chart, line_).x());
        step = step_at(shown_, at);
    }
    if (step)
        QToolTip::showText(global_pos, tip_text(at, *step), view_->viewport());
    else
        QToolTip::hideText();
}

} // namespace hh
