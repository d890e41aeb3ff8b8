// The listings and the account in the real main window against loopback services that
// are slow, down at first, or answer out of turn.
#include "shell/tests/client_fixture.h"

#include "store/favourites_table.h"
#include "testing/case_name.h"
#include "store/settings_table.h"
#include "testing/loopback_server.h"
#include "testing/jpeg_maker.h"
#include "testing/service_pages.h"
#include "views/data_grid.h"
#include "views/favourites_model.h"
#include "views/grid_roles.h"
#include "views/preview_panel.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <atomic>
#include <httplib.h>

using namespace hh;
using namespace hh::testing;

namespace {

QVector<FavouriteCells> favourites(const QString& prefix, int n, const QString& user)
{
    QVector<FavouriteCells> rows;
    for (int i = 1; i <= n; ++i) {
        FavouriteCells f;
        f.favourite_id = QString::number(i);
        f.user = user;
        f.product_code = prefix + QString::number(i);
        rows << f;
    }
    return rows;
}

void send(httplib::Response& res, const QString& page)
{
    res.set_content(page.toStdString(), "text/html; charset=utf-8");
}

// A service whose account page fails `failing_accounts` times before it names "hh5",
// whose favourites page waits at the gate (three rows) and whose price-drop page comes
// at once (one row).
class SlowService : public LoopbackServer {
public:
    SlowService()
        : LoopbackServer([this](httplib::Server& server, Gate& gate) {
              server.Get("/RandomUser.aspx", [this](const httplib::Request&, httplib::Response& res) {
                  if (failing_accounts.fetch_sub(1) > 0) {
                      res.status = 503;
                      return;
                  }
                  send(res, "<HTML><HEAD></HEAD><BODY>hh5</BODY></HTML>");
              });
              server.Get("/ListAllMyFav.aspx", [&gate](const httplib::Request& req, httplib::Response& res) {
                  const QString user = QString::fromStdString(req.get_param_value("u"));
                  if (req.get_param_value("d") == "down") {
                      send(res, favourites_page(favourites("D", 1, user)));
                      return;
                  }
                  gate.pass();
                  send(res, favourites_page(favourites("F", 3, user)));
              });
          })
    {
    }
    std::atomic<int> failing_accounts{0};
};

// A version host whose page waits at the gate.
class SlowVersionHost : public LoopbackServer {
public:
    SlowVersionHost()
        : LoopbackServer([](httplib::Server& server, Gate& gate) {
              server.Get(R"(/Ver/Ver(.*)\.html)", [&gate](const httplib::Request&, httplib::Response& res) {
                  gate.pass();
                  send(res, page_of({"<P>AAA=mm_7BBB=8CCC=</P>"}));
              });
          })
    {
    }
};

class ListingWindow : public ClientFixture {
protected:
    void use(const SlowService& slow_service, const SlowVersionHost& version_host)
    {
        QFile f(dir.file("hhbj.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("service_host=" + slow_service.host() + "\nversion_host=" + version_host.host() +
                 "\nbrowser_command=/bin/true\nwatch_minutes=0\n").toUtf8());
    }
    QStringList listed(MainWindow& w)
    {
        QStringList codes;
        const auto* model = w.findChild<GridModel*>("favourites_model");
        for (int r = 0; model && r < model->rowCount(); ++r)
            codes << model->field_text(r, favourites_table::product_code);
        return codes;
    }

    SlowService fake;
    SlowVersionHost version;
};

// "商品收藏夹" is slow; "商品降价通知" clicked meanwhile shows its own list alone, the
// version page that completes during the listings is read as the version page, and no
// page loader is left behind.
TEST_F(ListingWindow, ANewerListingCancelsTheEarlierOne)
{
    use(fake, version);
    auto w = start();
    QTRY_VERIFY_WITH_TIMEOUT(!w->asking_for_account(), 15000);
    ASSERT_EQ(w->session().acct_user, "hh5");
    ASSERT_TRUE(version.gate().wait_arrivals(1));

    click(child<QToolButton>(*w, "favourites_button"));
    ASSERT_TRUE(fake.gate().wait_arrivals(1));
    click(child<QToolButton>(*w, "price_drops_button"));
    QTRY_COMPARE_WITH_TIMEOUT(w->status_text(), QStringLiteral("您收藏的商品共有降价通知: 1 条记录"), 15000);
    fake.gate().release();
    version.gate().release();
    QTRY_COMPARE_WITH_TIMEOUT(w->session().aff_pid, QStringLiteral("mm_7"), 15000);
    // Every hidden page is gone: the cancelled one, the listing read and the version page.
    QTRY_COMPARE_WITH_TIMEOUT(w->hidden_window_count(), 0, 15000);
    EXPECT_EQ(listed(*w), QStringList{"D1"});
    EXPECT_EQ(w->status_text(), QStringLiteral("您收藏的商品共有降价通知: 1 条记录"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// A service whose pictures sit on a host that accepts and never answers until the test
// lets it: every "/stall/..." request waits at the gate. Its three favourites F1..F3 have
// green thumbnails; the large picture of F1 is red, of F2 blue.
class StalledPictureService : public LoopbackServer {
public:
    StalledPictureService()
        : LoopbackServer([](httplib::Server& server, Gate& gate) {
              server.Get("/RandomUser.aspx", [](const httplib::Request&, httplib::Response& res) {
                  send(res, "<HTML><HEAD></HEAD><BODY>hh5</BODY></HTML>");
              });
              server.Get(R"(/Ver/Ver(.*)\.html)", [](const httplib::Request&, httplib::Response& res) {
                  send(res, page_of({"<P>AAA=mm_7BBB=8CCC=</P>"}));
              });
              server.Get("/ListAllMyFav.aspx", [](const httplib::Request& req, httplib::Response& res) {
                  const QString host = "http://" + QString::fromStdString(req.get_header_value("Host"));
                  QVector<FavouriteCells> rows = favourites("F", 3, QString::fromStdString(req.get_param_value("u")));
                  for (FavouriteCells& f : rows) {
                      f.thumbnail_url = host + "/stall/" + f.product_code + ".jpg";
                      f.large_picture_url = host + "/stall/" + f.product_code + "_big.jpg";
                  }
                  send(res, favourites_page(rows));
              });
              server.Get(R"(/stall/(\w+)\.jpg)", [&gate](const httplib::Request& req, httplib::Response& res) {
                  gate.pass();
                  const std::string name = req.matches[1];
                  const QColor colour = name == "F1_big" ? Qt::red : name == "F2_big" ? Qt::blue : Qt::green;
                  res.set_content(make_jpeg(300, 300, colour).toStdString(), "image/jpeg");
              });
          })
    {
    }
};

class StalledPictures : public ClientFixture {
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        write_ini({}, pictures.host());
    }
    StalledPictureService pictures;
};

// No download runs on the window's thread: with the picture host silent, the list is read
// and shown at once with "加载中…" for its thumbnails, the window answers, and the newest
// large-picture click is the one shown when the host answers; the thumbnails then paint.
TEST_F(StalledPictures, TheWindowAnswersWhileThePicturesAreOnTheirWay)
{
    auto w = start();
    QTRY_VERIFY_WITH_TIMEOUT(!w->asking_for_account(), 15000);
    ASSERT_EQ(w->session().acct_user, "hh5");

    click(child<QToolButton>(*w, "favourites_button"));
    QTRY_COMPARE_WITH_TIMEOUT(w->status_text(), QStringLiteral("您收藏的商品共有: 3 条记录"), 15000);
    ASSERT_TRUE(pictures.gate().wait_arrivals(1));
    auto* model = child<FavouritesModel>(*w, "favourites_model");
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(model->index(row, 0).data().toString(), QStringLiteral("加载中…")) << row;
    EXPECT_FALSE(child<QWidget>(*w, "progress_panel")->isVisible());

    auto* grid = child<DataGrid>(*w, "favourites_grid");
    auto* preview = child<PreviewPanel>(*w, "preview_panel");
    click_cell(grid, 0, 0);
    ASSERT_TRUE(hh::testing::wait_until([&] { return pictures.hits("/stall/F1_big.jpg") == 1; }));
    EXPECT_TRUE(preview->loading());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(timer_fires());

    // Another view, and back: the window answers every click meanwhile.
    click(child<QToolButton>(*w, "search_view_button"));
    EXPECT_EQ(w->shown_view(), MainWindow::View::Results);
    EXPECT_FALSE(preview->loading());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    click(child<QToolButton>(*w, "favourites_button"));
    QTRY_COMPARE_WITH_TIMEOUT(w->status_text(), QStringLiteral("您收藏的商品共有: 3 条记录"), 15000);

    // The newer click wins.
    click_cell(grid, 0, 0);
    click_cell(grid, 1, 0);
    ASSERT_TRUE(hh::testing::wait_until([&] { return pictures.hits("/stall/F2_big.jpg") == 1; }));
    EXPECT_TRUE(preview->loading());
    pictures.gate().release();
    QTRY_VERIFY_WITH_TIMEOUT(!preview->loading(), 15000);
    ASSERT_TRUE(preview->isVisible());
    const QImage shown = preview->picture_label().pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_GT(shown.pixelColor(shown.width() / 2, shown.height() / 2).blue(), 200);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The thumbnails land and the grid paints them.
    QTRY_VERIFY_WITH_TIMEOUT(model->index(0, 0).data(ThumbPathRole).isValid() &&
                                 model->index(1, 0).data(ThumbPathRole).isValid() &&
                                 model->index(2, 0).data(ThumbPathRole).isValid(),
                             15000);
    QTRY_VERIFY_WITH_TIMEOUT(!model->thumbnails_loading(), 15000);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

struct AccountCase {
    const char* name;
    int failing_accounts;   // account pages that fail before one names "hh5"
    bool listed;            // whether the favourites come
};

class AccountLater : public ListingWindow, public ::testing::WithParamInterface<AccountCase> {};

// With the service down at start-up, the account is asked for again before the first
// listing; without one, the user is told so and no request names nobody.
TEST_P(AccountLater, AskedForAgainWhenFirstNeeded)
{
    const AccountCase& c = GetParam();
    fake.failing_accounts = c.failing_accounts;
    fake.gate().release();
    version.gate().release();
    use(fake, version);
    auto w = start();
    QTRY_VERIFY_WITH_TIMEOUT(!w->asking_for_account(), 15000);
    EXPECT_TRUE(w->session().acct_user.isEmpty());
    EXPECT_TRUE(stored(settings_table::account_user).isEmpty());

    click(child<QToolButton>(*w, "favourites_button"));
    if (c.listed) {
        QTRY_COMPARE_WITH_TIMEOUT(w->status_text(), QStringLiteral("您收藏的商品共有: 3 条记录"), 15000);
        EXPECT_EQ(w->session().acct_user, "hh5");
        EXPECT_EQ(stored(settings_table::account_user), "hh5");
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 15000);
        EXPECT_NE(messages[0].indexOf(QStringLiteral("还没有账户")), -1) << messages[0].toStdString();
        // The service answered 503: busy, not a network down.
        EXPECT_NE(messages[0].indexOf(QStringLiteral("比价服务正忙（HTTP 503）")), -1) << messages[0].toStdString();
        EXPECT_FALSE(child<QWidget>(*w, "progress_panel")->isVisible());
    }
    EXPECT_EQ(fake.hits("/RandomUser.aspx"), 2);
    for (const QString& target : fake.requests())
        EXPECT_FALSE(target.contains("u=&") || target.endsWith("p=")) << target.toStdString();
    EXPECT_EQ(fake.hits("/ListAllMyFav.aspx"), c.listed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, AccountLater,
                         ::testing::Values(AccountCase{"BackWhenNeeded", 1, true},
                                           AccountCase{"StillDown", 2, false}),
                         CaseName());

} // namespace
