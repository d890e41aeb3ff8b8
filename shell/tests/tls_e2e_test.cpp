// The whole client against the bundled service over HTTPS, with an authority and
// certificates the test makes: with a certificate that authority signed for the host,
// the account, a search with its pictures, a favourite and a price history all work
// through the real main window; with one signed by nobody but itself or made for
// another host, nothing is sent and the message names the host.
#include "shell/tests/client_fixture.h"
#include "views/grid_model.h"

#include "history/price_chart_window.h"
#include "platform/page_holder.h"
#include "store/results_table.h"
#include "testing/test_certificates.h"
#include "views/data_grid.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace hh;

namespace {

// Made once: openssl takes a moment per certificate.
const hh::testing::TestCertificates& certificates()
{
    static const hh::testing::TestCertificates made;
    return made;
}

QStringList tls_options(const QString& name)
{
    return {"--tls-cert", certificates().file(name + ".pem"), "--tls-key", certificates().file(name + ".key")};
}

class ClientOverTls : public ClientFixture {
protected:
    ClientOverTls() : ClientFixture(tls_options("good")) {}

    void SetUp() override
    {
        ASSERT_TRUE(certificates().made());
        ClientFixture::SetUp();
    }

    // hhbj.ini naming the host over HTTPS, checked against the test's authority.
    void use_https(int port) { write_ini({"ca_file=" + certificates().file("ca.pem")}, https_host(port)); }
    static QString https_host(int port) { return QStringLiteral("https://127.0.0.1:%1").arg(port); }

    // A click on the row's cell showing that field.
    static void click_cell(DataGrid* grid, int row, QLatin1String field)
    {
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (grid->field_of(c).compare(field, Qt::CaseInsensitive) == 0) {
                const QRect r = grid->visualRect(grid->model()->index(row, c));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
                return;
            }
        }
        throw std::runtime_error("no column for " + QString(field).toStdString());
    }
};

TEST_F(ClientOverTls, ACertificateFromTheGivenAuthorityServesEveryPath)
{
    use_https(service.port());
    auto w = start();
    ASSERT_TRUE(hh::testing::wait_until([&] { return !w->session().acct_user.isEmpty() && !w->session().aff_pid.isEmpty(); }, 15000))
        << messages.join('|').toStdString();
    EXPECT_EQ(stored(settings_table::account_user), w->session().acct_user);

    // A search, its thumbnails fetched from the addresses the page gives.
    click(child<QLabel>(*w, "hot_word_33"));
    // The search view, with its page loader, is made by the first search.
    QSignalSpy completed(child<PageHolder>(*w, "search_page"), &PageHolder::document_complete);
    ASSERT_TRUE(hh::testing::wait_until([&] { return completed.count() == 1; }, 15000));
    const GridModel* results = child<GridModel>(*w, "results_model");
    const int rows = results->rowCount();
    ASSERT_GE(rows, 20) << messages.join('|').toStdString();
    EXPECT_EQ(w->status_text(), QStringLiteral("本次搜索结果有: %1 条记录").arg(rows));
    ASSERT_TRUE(hh::testing::wait_until([&] {
        for (int r = 0; r < rows; ++r)
            if (!QFile::exists(w->picture_dir() + results->field_text(r, results_table::product_code) + ".jpg"))
                return false;
        return true;
    }, 20000));

    // A favourite added, then listed.
    auto* grid = child<DataGrid>(*w, "results_grid");
    click_cell(grid, 0, results_table::favourite_state);
    ASSERT_TRUE(hh::testing::wait_until([&] { return messages == QStringList{QStringLiteral("当前选择的商品点击收藏成功！")}; }, 10000))
        << messages.join('|').toStdString();
    click(child<QToolButton>(*w, "favourites_button"));
    ASSERT_TRUE(hh::testing::wait_until([&] { return w->status_text() == QStringLiteral("您收藏的商品共有: 1 条记录"); }, 15000))
        << w->status_text().toStdString();

    // The price history of a result.
    click(child<QToolButton>(*w, "search_view_button"));
    click_cell(grid, 0, results_table::price);
    PriceChartWindow* chart = nullptr;
    for (auto* shown : w->findChildren<PriceChartWindow*>("price_chart", Qt::FindDirectChildrenOnly))
        chart = shown;
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(hh::testing::wait_until([&] { return chart->state() != PriceChartWindow::State::Loading; }, 15000));
    EXPECT_EQ(chart->state(), PriceChartWindow::State::Chart);
    EXPECT_TRUE(chart->findChild<QLabel*>("lowest")->text().startsWith(QStringLiteral("最低价：￥")));

    EXPECT_EQ(messages, QStringList{QStringLiteral("当前选择的商品点击收藏成功！")});
    const QString log = service.log();
    EXPECT_NE(log.indexOf("GET /OpFav.aspx?"), -1) << log.toStdString();
    EXPECT_EQ(log.indexOf(w->session().acct_pass), -1);
}

TEST_F(ClientOverTls, AServerTheAuthorityDidNotVouchForThisHostIsRefusedBeforeAnythingIsSent)
{
    for (const char* name : {"self", "other"}) {
        SCOPED_TRACE(name);
        hh::testing::ServiceProcess refused({}, {}, tls_options(name));
        use_https(refused.port());
        messages.clear();
        auto w = start();
        ASSERT_TRUE(hh::testing::wait_until([&] { return !w->asking_for_account(); }, 15000));
        EXPECT_TRUE(stored(settings_table::account_user).isEmpty());
        type(child<QLineEdit>(*w, "start_word_edit"), "ipod");
        click(child<QPushButton>(*w, "start_search_button"));
        ASSERT_TRUE(hh::testing::wait_until([&] { return !messages.isEmpty(); }, 15000));
        ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
        EXPECT_TRUE(messages[0].contains(QStringLiteral("无法验证服务器 127.0.0.1:%1 的安全证书").arg(refused.port())))
            << messages[0].toStdString();
        EXPECT_EQ(refused.log().indexOf("GET "), -1) << refused.log().toStdString();
    }
}

} // namespace
