#include "history/price_chart_window.h"
#include "history/tests/history_server.h"

#include "settings/app_settings.h"

#include <QAbstractSeries>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeySequence>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <memory>

namespace hh {
namespace {

using testing::HistoryRow;
using testing::HistoryServer;
using testing::time_from;

constexpr int kWaitMs = 10000;

// The afternoon an earlier tooltip test failed at: late enough that the newest price's
// day and today differ within a pixel of the chart's right edge.
constexpr qint64 kNowMs = 1797348000000;   // 2026-12-15T15:20:00Z

QString time_from_now(double days)
{
    return time_from(kNowMs, days);
}

// A cheap start, a rise, a sale, and two recent rises.
const std::vector<HistoryRow> kHistory = {{time_from_now(-200), "150"}, {time_from_now(-100), "180"},
                                          {time_from_now(-60), "170"},  {time_from_now(-10), "175"},
                                          {time_from_now(-2), "190"}};

class ChartWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.set_history("1", kHistory);
        server.set_history("7", {{time_from_now(-5), "99"}});
        // Rows, but none a price: as good as no history.
        server.set_page("8", "<table><tr><th>时间</th><th>价格</th></tr><tr><td>soon</td><td>?</td></tr></table>");
        owner = std::make_unique<QWidget>();
    }

    AppSettings settings_for(const QString& host) const
    {
        AppSettings s;
        s.set("service_host", host);
        s.set("connect_timeout", "3");
        s.set("stall_timeout", "3");
        return s;
    }

    // Opens the window of bh and waits until what the load brought is on screen.
    PriceChartWindow* open_and_wait(const QString& bh, const QString& host = {})
    {
        PriceChartWindow* w = PriceChartWindow::open(owner.get(), settings_for(host.isEmpty() ? server.host() : host),
                                                     bh, "测试商品 " + bh, clock);
        QSignalSpy shown(w, &PriceChartWindow::outcome_shown);
        EXPECT_TRUE(shown.wait(kWaitMs)) << "no outcome for offer " << bh.toStdString();
        return w;
    }

    static QString label(QWidget* w, const char* name)
    {
        auto* l = w->findChild<QLabel*>(name);
        return l ? l->text() : QStringLiteral("<no label %1>").arg(name);
    }

    static QChart* chart_of(QWidget* w) { return w->findChild<QChartView*>("chart")->chart(); }

    template <class Series>
    static Series* series_of(QWidget* w)
    {
        for (QAbstractSeries* s : chart_of(w)->series())
            if (auto* typed = qobject_cast<Series*>(s))
                return typed;
        return nullptr;
    }

    FixedClock clock{kNowMs};
    HistoryServer server;
    std::unique_ptr<QWidget> owner;
};

TEST_F(ChartWindowTest, OpensForAnOfferAndSwitchesRanges)
{
    PriceChartWindow* w = open_and_wait("1");
    EXPECT_EQ(w->state(), PriceChartWindow::State::Chart);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("价格走势（180天 最低价：￥150.00） - 测试商品 1"));
    EXPECT_EQ(w->findChild<QLabel*>("product_name")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(w->isWindow());
    EXPECT_TRUE(w->findChild<QChartView*>("chart")->isVisible());
    EXPECT_FALSE(w->findChild<QLabel*>("message")->isVisible());
    // It opens on 180 days.
    EXPECT_TRUE(w->findChild<QPushButton*>("range_180")->isChecked());

    struct Case {
        const char* button;
        Qt::Key key;          // with Alt
        HistoryRange range;
        const char* lowest;   // the lowest text starts so; its date follows
        int changes;          // steps on the line: the opening price and each change after it
        const char* title;
    };
    const Case cases[] = {
        {"range_30", Qt::Key_1, HistoryRange::Days30, "最低价：￥170.00（", 3, "价格走势（30天 最低价：￥170.00） - 测试商品 1"},
        {"range_90", Qt::Key_2, HistoryRange::Days90, "最低价：￥170.00（", 4, "价格走势（90天 最低价：￥170.00） - 测试商品 1"},
        {"range_all", Qt::Key_4, HistoryRange::All, "最低价：￥150.00（", 5, "价格走势（全部 最低价：￥150.00） - 测试商品 1"},
        {"range_180", Qt::Key_3, HistoryRange::Days180, "最低价：￥150.00（", 5,
         "价格走势（180天 最低价：￥150.00） - 测试商品 1"},
    };
    // By the pointer, then by the keyboard, with the ranges in the same order.
    std::vector<std::pair<const Case*, bool>> steps;
    for (bool by_key : {false, true})
        for (const Case& c : cases)
            steps.emplace_back(&c, by_key);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    for (const auto& [case_of_step, by_key] : steps) {
        const Case& c = *case_of_step;
        SCOPED_TRACE(by_key ? "keyboard" : "pointer");
        auto* button = w->findChild<QPushButton*>(c.button);
        if (!by_key) {
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            EXPECT_EQ(button->toolTip(), QKeySequence(Qt::ALT | c.key).toString(QKeySequence::NativeText));
            QTest::keyClick(w, c.key, Qt::AltModifier);
            // A shortcut clicks its button after a short flash.
            const QDeadlineTimer deadline(kWaitMs);
            while (w->range() != c.range && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_EQ(w->range(), c.range) << c.button;
        EXPECT_TRUE(button->isChecked()) << c.button;
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.title)) << c.button;
        EXPECT_TRUE(label(w, "lowest").startsWith(QString::fromUtf8(c.lowest))) << c.button << ": "
                                                                                << label(w, "lowest").toStdString();
        EXPECT_TRUE(label(w, "highest").startsWith(QStringLiteral("最高价：￥190.00（"))) << c.button;
        EXPECT_EQ(label(w, "current"), QStringLiteral("当前价：￥190.00")) << c.button;
        EXPECT_TRUE(label(w, "average").startsWith(QStringLiteral("平均价：￥"))) << c.button;
        // Each change draws a riser and a level, and the last level runs to now.
        EXPECT_EQ(series_of<QLineSeries>(w)->count(), 2 * c.changes) << c.button;
        auto* mark = series_of<QScatterSeries>(w);
        ASSERT_EQ(mark->count(), 1) << c.button;
        const double lowest = QString::fromUtf8(c.lowest).section(u'￥', 1).section(u'（', 0, 0).toDouble();
        EXPECT_DOUBLE_EQ(mark->at(0).y(), lowest) << c.button;
    }
    EXPECT_EQ(server.requests(), 1);   // switching ranges asks the service nothing

#ifdef HHBJ_CHART_PICTURE
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_TRUE(w->grab().save(QStringLiteral(HHBJ_CHART_PICTURE)));
#endif
}

TEST_F(ChartWindowTest, SinglePriceInEveryRange)
{
    PriceChartWindow* w = open_and_wait("7");
    ASSERT_EQ(w->state(), PriceChartWindow::State::Chart);
    for (const char* button : {"range_30", "range_90", "range_180", "range_all"}) {
        QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
        EXPECT_TRUE(label(w, "lowest").startsWith(QStringLiteral("最低价：￥99.00（"))) << button;
        EXPECT_TRUE(label(w, "highest").startsWith(QStringLiteral("最高价：￥99.00（"))) << button;
        EXPECT_EQ(label(w, "average"), QStringLiteral("平均价：￥99.00")) << button;
        EXPECT_EQ(label(w, "current"), QStringLiteral("当前价：￥99.00")) << button;
    }
}

TEST_F(ChartWindowTest, TooltipGivesDateAndPriceUnderThePointer)
{
    PriceChartWindow* w = open_and_wait("1");
    ASSERT_EQ(w->state(), PriceChartWindow::State::Chart);
    w->set_range(HistoryRange::All);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    auto* view = w->findChild<QChartView*>("chart");
    QChart* chart = view->chart();
    // A pointer sits on a whole pixel: the point asked for moves to the pixel it falls in,
    // and the time under the pointer is that pixel's, which can be most of a day away from
    // the point's own. Gives where the pointer went, in the chart's coordinates.
    auto move_to = [&](QPointF in_chart) {
        const QPoint pos = view->mapFromScene(chart->mapToScene(in_chart));
        QMouseEvent move(QEvent::MouseMove, pos, view->viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
        return chart->mapFromScene(view->mapToScene(pos));
    };
    const QRectF plot = chart->plotArea();
    ASSERT_FALSE(plot.isEmpty());

    auto* line = series_of<QLineSeries>(w);

    struct Case {
        const char* where;
        QPointF at;
        QString price;
    };
    const Case cases[] = {
        {"right edge: the price now", {plot.right() - 2, plot.center().y()}, QStringLiteral("￥190.00")},
        {"left edge: the oldest price", {plot.left() + 2, plot.center().y()}, QStringLiteral("￥150.00")},
        {"three quarters: the sale of 60 days ago", {plot.left() + plot.width() * 0.75, plot.center().y()},
         QStringLiteral("￥170.00")},
    };
    for (const Case& c : cases) {
        const QPointF pointer = move_to(c.at);
        // The date is the one under the pointer, whatever a pixel is worth in time.
        const QString date = date_text(qint64(chart->mapToValue(pointer, line).x()));
        EXPECT_TRUE(QToolTip::isVisible()) << c.where;
        EXPECT_EQ(QToolTip::text(), date + "  " + c.price) << c.where;
    }
}

struct OutcomeCase {
    const char* name;
    const char* bh;
    bool reachable;
    PriceChartWindow::State state;
    const char* message;
};

class ChartOutcomeTest : public ChartWindowTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ChartOutcomeTest, SaysSoInsteadOfAnEmptyChart)
{
    const OutcomeCase& c = GetParam();
    const QString host =
        c.reachable ? server.host() : QStringLiteral("127.0.0.1:%1").arg(testing::closed_port());
    PriceChartWindow* w = open_and_wait(c.bh, host);
    EXPECT_EQ(w->state(), c.state);
    EXPECT_TRUE(label(w, "message").startsWith(QString::fromUtf8(c.message))) << label(w, "message").toStdString();
    EXPECT_TRUE(w->findChild<QLabel*>("message")->isVisible());
    EXPECT_FALSE(w->findChild<QChartView*>("chart")->isVisible());
    EXPECT_EQ(w->findChild<QPushButton*>("retry")->isVisible(), c.state == PriceChartWindow::State::Unreachable);
    // No figure in the title without a chart.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("价格走势 - 测试商品 ") + c.bh);
    // A range button on a window without a chart changes the range and nothing else.
    QTest::mouseClick(w->findChild<QPushButton*>("range_30"), Qt::LeftButton);
    EXPECT_EQ(w->state(), c.state);
    EXPECT_TRUE(w->findChild<QLabel*>("message")->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("价格走势 - 测试商品 ") + c.bh);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ChartOutcomeTest,
    ::testing::Values(OutcomeCase{"UnknownOffer", "404404", true, PriceChartWindow::State::Empty, "该商品暂无历史价格记录"},
                      OutcomeCase{"NoRowIsAPrice", "8", true, PriceChartWindow::State::Empty, "该商品暂无历史价格记录"},
                      OutcomeCase{"ServiceUnreachable", "1", false, PriceChartWindow::State::Unreachable,
                                  "无法连接比价服务"},
                      // Refusals say what they are, not that the network is down.
                      OutcomeCase{"ServiceBusy", "429", true, PriceChartWindow::State::Unreachable,
                                  "比价服务正忙（HTTP 429）"},
                      OutcomeCase{"AnswerOfTwoGigabytes", "2000000000", true, PriceChartWindow::State::Unreachable,
                                  "比价服务的应答过大"}),
    [](const ::testing::TestParamInfo<OutcomeCase>& row) { return std::string(row.param.name); });

TEST_F(ChartWindowTest, ReloadOnceTheServiceAnswers)
{
    const int port = testing::closed_port();
    PriceChartWindow* w = open_and_wait("1", QStringLiteral("127.0.0.1:%1").arg(port));
    ASSERT_EQ(w->state(), PriceChartWindow::State::Unreachable);

    HistoryServer late(port);
    late.set_history("1", kHistory);
    QSignalSpy shown(w, &PriceChartWindow::outcome_shown);
    QTest::mouseClick(w->findChild<QPushButton*>("retry"), Qt::LeftButton);
    EXPECT_EQ(w->state(), PriceChartWindow::State::Loading);
    ASSERT_TRUE(shown.wait(kWaitMs));
    EXPECT_EQ(w->state(), PriceChartWindow::State::Chart);
    EXPECT_TRUE(label(w, "lowest").startsWith(QStringLiteral("最低价：￥150.00")));
    // The window's kept-alive connection goes first, or stopping the server waits it out.
    owner.reset();
}

TEST_F(ChartWindowTest, OneWindowPerOfferAllClosingWithTheOwner)
{
    QPointer<PriceChartWindow> first = open_and_wait("1");
    QPointer<PriceChartWindow> second = open_and_wait("7");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.data(), second.data());
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    // The same offer again brings its window forward instead of a second one.
    EXPECT_EQ(PriceChartWindow::open(owner.get(), settings_for(server.host()), "1", "测试商品 1"), first.data());
    EXPECT_EQ(owner->findChildren<PriceChartWindow*>().size(), 2);

    // A window closed by its user is gone.
    second->close();
    QDeadlineTimer deadline(kWaitMs);
    while (second && !deadline.hasExpired())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);

    owner.reset();
    EXPECT_FALSE(first);
}

} // namespace
} // namespace hh
