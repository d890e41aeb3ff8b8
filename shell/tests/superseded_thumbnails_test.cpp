// The thumbnails of a page the user has left are not fetched: a newer search or another
// view drops them, in the real main window against a service whose pictures of the first
// page are held back.
#include "shell/tests/client_fixture.h"

#include "testing/case_name.h"
#include "testing/loopback_server.h"
#include "testing/service_pages.h"

#include <QDir>
#include <QPushButton>
#include <QToolButton>
#include <httplib.h>

using namespace hh;
using namespace hh::testing;

namespace {

constexpr int kManyRows = 100;

void send(httplib::Response& res, const QString& page)
{
    res.set_content(page.toStdString(), "text/html; charset=utf-8");
}

// The word "many" finds A1..A100 and "few" finds B1..B3; the favourites are F1 and F2.
// Every thumbnail is /pic/NAME.jpg on this host; those of the A rows wait at the gate.
class HeldPictureService : public LoopbackServer {
public:
    HeldPictureService()
        : LoopbackServer([](httplib::Server& server, Gate& gate) {
              server.Get("/RandomUser.aspx", [](const httplib::Request&, httplib::Response& res) {
                  send(res, "<HTML><HEAD></HEAD><BODY>hh5</BODY></HTML>");
              });
              server.Get(R"(/Ver/Ver(.*)\.html)", [](const httplib::Request&, httplib::Response& res) {
                  send(res, page_of({"<P>AAA=mm_7BBB=8CCC=</P>"}));
              });
              server.Get("/ListAll.aspx", [](const httplib::Request& req, httplib::Response& res) {
                  const QString host = "http://" + QString::fromStdString(req.get_header_value("Host"));
                  const bool many = req.get_param_value("word") == "many";
                  QVector<OfferCells> rows;
                  for (int i = 1; i <= (many ? kManyRows : 3); ++i) {
                      OfferCells o;
                      o.offer_number = QString::number(i);
                      o.product_code = (many ? "A" : "B") + QString::number(i);
                      o.price = QString::number(i);
                      o.thumbnail_url = host + "/pic/" + o.product_code + ".jpg";
                      rows << o;
                  }
                  send(res, result_page(rows));
              });
              server.Get("/ListAllMyFav.aspx", [](const httplib::Request& req, httplib::Response& res) {
                  const QString host = "http://" + QString::fromStdString(req.get_header_value("Host"));
                  QVector<FavouriteCells> rows;
                  for (int i = 1; i <= 2; ++i) {
                      FavouriteCells f;
                      f.favourite_id = QString::number(i);
                      f.user = QString::fromStdString(req.get_param_value("u"));
                      f.product_code = "F" + QString::number(i);
                      f.thumbnail_url = host + "/pic/" + f.product_code + ".jpg";
                      rows << f;
                  }
                  send(res, favourites_page(rows));
              });
              server.Get(R"(/pic/(\w+)\.jpg)", [&gate](const httplib::Request& req, httplib::Response& res) {
                  const std::string name = req.matches[1];
                  if (name.front() == 'A')
                      gate.pass();
                  res.set_content(picture_bytes(QString::fromStdString(name)).toStdString(), "image/jpeg");
              });
          })
    {
    }
};

class SupersededThumbnails : public ClientFixture {
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        write_ini({}, pictures.host());
    }

    // The pictures of the page with that name prefix now in the picture folder.
    QStringList stored_pictures(const MainWindow& w, const QString& prefix) const
    {
        return QDir(w.picture_dir()).entryList({prefix + "*.jpg"}, QDir::Files);
    }

    // Searches "many" and waits until its first thumbnail is held at the host: the one
    // picture of that page in flight.
    std::unique_ptr<MainWindow> first_page_held()
    {
        auto w = start();
        EXPECT_TRUE(wait_until([&] { return !w->asking_for_account(); }, 15000));
        type(child<QLineEdit>(*w, "start_word_edit"), "many");
        click(child<QPushButton>(*w, "start_search_button"));
        EXPECT_TRUE(wait_until([&] { return w->status_text() == QStringLiteral("本次搜索结果有: %1 条记录").arg(kManyRows); },
                               15000))
            << w->status_text().toStdString();
        EXPECT_TRUE(pictures.gate().wait_arrivals(1));
        return w;
    }

    HeldPictureService pictures;
};

struct Supersede {
    const char* name;
    void (*leave)(MainWindow& w);   // what the user does next
    const char* arriving;   // the prefix of the pictures the next page brings
    int arriving_count;
};

class LeavingThePage : public SupersededThumbnails, public ::testing::WithParamInterface<Supersede> {
public:
    using SupersededThumbnails::child;
    using SupersededThumbnails::click;
    using SupersededThumbnails::type;
};

// The next page's thumbnails come while the first page's stay held; once those have
// landed every fetch has ended, the held one included, so none of the first page's
// other pictures will be asked for, and none of them is in the folder.
TEST_P(LeavingThePage, DropsTheThumbnailsStillToCome)
{
    const Supersede& c = GetParam();
    auto w = first_page_held();
    ASSERT_FALSE(HasFailure());
    c.leave(*w);
    ASSERT_TRUE(wait_until([&] {
        return stored_pictures(*w, c.arriving).size() == c.arriving_count && w->thumbnail_fetches_running() == 0;
    }, 20000)) << stored_pictures(*w, c.arriving).size() << " arrived, " << w->thumbnail_fetches_running()
               << " fetches running";
    pictures.gate().release();
    EXPECT_EQ(pictures.hits_under("/pic/A"), 1) << pictures.requests().join(' ').toStdString();
    EXPECT_TRUE(stored_pictures(*w, "A").isEmpty()) << stored_pictures(*w, "A").join(' ').toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeavingThePage,
    ::testing::Values(
        Supersede{"ANewerSearch",
                  [](MainWindow& w) {
                      LeavingThePage::type(LeavingThePage::child<QLineEdit>(w, "word_edit"), "few");
                      LeavingThePage::click(LeavingThePage::child<QPushButton>(w, "search_button"));
                  },
                  "B", 3},
        Supersede{"TheFavourites",
                  [](MainWindow& w) {
                      LeavingThePage::click(LeavingThePage::child<QToolButton>(w, "favourites_button"));
                  },
                  "F", 2},
        Supersede{"ThePriceDrops",
                  [](MainWindow& w) {
                      LeavingThePage::click(LeavingThePage::child<QToolButton>(w, "price_drops_button"));
                  },
                  "F", 2}),
    CaseName());

// Back on the results, the thumbnails dropped when they were left are fetched after all:
// each once more than it was asked for before, none twice over.
TEST_F(SupersededThumbnails, ComingBackFetchesWhatWasDropped)
{
    auto w = first_page_held();
    ASSERT_FALSE(HasFailure());
    click(child<QToolButton>(*w, "favourites_button"));
    ASSERT_TRUE(wait_until([&] { return stored_pictures(*w, "F").size() == 2 && w->thumbnail_fetches_running() == 0; },
                           20000));
    pictures.gate().release();
    ASSERT_EQ(pictures.hits_under("/pic/A"), 1);

    click(child<QToolButton>(*w, "search_view_button"));
    ASSERT_TRUE(wait_until([&] { return stored_pictures(*w, "A").size() == kManyRows; }, 30000))
        << stored_pictures(*w, "A").size();
    ASSERT_TRUE(wait_until([&] { return w->thumbnail_fetches_running() == 0; }, 10000));
    EXPECT_EQ(pictures.hits_under("/pic/A"), kManyRows + 1);
    // The favourites' own are in the folder already and are not asked for again.
    click(child<QToolButton>(*w, "favourites_button"));
    ASSERT_TRUE(wait_until([&] { return w->status_text() == QStringLiteral("您收藏的商品共有: 2 条记录"); }, 15000));
    ASSERT_TRUE(wait_until([&] { return w->thumbnail_fetches_running() == 0; }, 10000));
    EXPECT_EQ(pictures.hits_under("/pic/F"), 2);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

} // namespace
