// Clicks and pointer moves over the results grid.
#include "views_fixture.h"

#include "settings/service_address.h"
#include "views/filtered_results.h"
#include "views/grid_roles.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <httplib.h>

using namespace hh;
using namespace hh::testing;

namespace {

namespace field = hh::results_table;

// The two texts the favourite cell shows for not added and added, and the notice add_favourite_of
// gives when an added row is clicked again.
const QString kNotYet = favourite_invitation();
const QString kAlready = favourite_added();
const QString kAlreadyNotice = QStringLiteral("当前选择的商品已经被收藏，请检验。");

class ResultsActionsTest : public ViewsTest {
protected:
    // Five rows cover the cases. P11 and P15 share big1.jpg, P12 is already added and its picture
    // is not a picture, P13 has no picture address, and P14 has neither an offer number nor a
    // reachable picture. The page word is set so that favourite answers match page_word_, and the
    // grid is tall enough that space shows below the last row.
    void SetUp() override
    {
        service.put_picture("big1.jpg", make_jpeg(500, 500, Qt::green));
        service.put_picture("broken.jpg", "this is no picture");
        add_result({11, "P11", "first product", 10, 100, "淘宝网", kNotYet, pic("big1.jpg"), "http://shop/p11"});
        add_result({12, "P12", "second product", 20, 200, "京东商城", kAlready, pic("broken.jpg"), "http://shop/p12"});
        add_result({13, "P13", "third product", 30, 300, "淘宝网", kNotYet, "", "http://shop/p13"});
        add_result({QVariant(), "P14", "no offer number", 40, 400, "淘宝网", kNotYet, pic("missing.jpg"), ""});
        add_result({15, "P15", "fourth product", 50, 500, "当当网", kNotYet, pic("big1.jpg"), "http://shop/p15"});
        reopen_results();
        results_actions->set_page_word("word");
        results_grid->setGeometry(0, 0, 1100, 450);
        results_grid->raise();
        show_window();
    }
    QString pic(const QString& name) const { return "http://" + service.host() + "/pic/" + name; }
    int column(QLatin1String cell_field) const { return results_model->column_of(cell_field); }
    // Searches by product code and returns -1 when none matches. P14 has no offer number, so
    // row_of cannot find it.
    int row_of_product(const QString& product_code) const
    {
        for (int row = 0; row < results_model->rowCount(); ++row)
            if (results_model->row(row).product_code == product_code)
                return row;
        return -1;
    }
    QString favourite_state_of(qint64 offer_number) const
    {
        return results_model->field_text(row_of(offer_number), field::favourite_state);
    }
    QString stored_favourite_state(qint64 offer_number) const
    {
        hh::testing::StoredRows stored(*db, QStringLiteral("select * from %1").arg(field::name));
        const int row = stored.find(field::offer_number, QString::number(offer_number));
        return row >= 0 ? stored.text_at(row, field::favourite_state) : QString("<none>");
    }
    // Checks every outward effect a click can have: browser, notices, progress, preview, picture
    // requests, favourite requests, busy cursor and errors.
    bool nothing_happened() const
    {
        return browser.opened.isEmpty() && ui.notices().isEmpty() && ui.progress_log().isEmpty() && !preview->isVisible() &&
               service.requests().isEmpty() && favourite_desk.asked.isEmpty() && QApplication::overrideCursor() == nullptr && errors.isEmpty() &&
               !preview->loading();
    }
};

// Each click on the comparison cell opens the page again, so the same address appears twice.
TEST_F(ResultsActionsTest, ProductAndComparisonPagesOpenInTheBrowser)
{
    click_cell(*results_grid, row_of(12), column(field::product_name));
    click_cell(*results_grid, row_of(13), column(field::comparison_text));
    click_cell(*results_grid, row_of(13), column(field::comparison_text));
    const QString comparison = address::comparison_page(service.host(), "third product");
    EXPECT_EQ(browser.opened, QStringList({"http://shop/p12", comparison, comparison}));
    EXPECT_TRUE(comparison.startsWith("http://" + service.host() + "/list.aspx?k="));
}

TEST_F(ResultsActionsTest, InertColumnsDoNothing)
{
    // The check runs after each click, so the column that misbehaves is named in the failure.
    for (QLatin1String inert : {field::offer_text, field::price, field::popularity, field::merchant,
                                field::trust_label, field::star_rating}) {
        click_cell(*results_grid, row_of(11), column(inert));
        EXPECT_TRUE(nothing_happened()) << QString(inert).toStdString();
    }
    EXPECT_EQ(favourite_state_of(11), kNotYet);
}

TEST_F(ResultsActionsTest, EmptyPictureAddressDoesNothing)
{
    click_cell(*results_grid, row_of(13), column(field::picture_text));
    EXPECT_TRUE(nothing_happened());
}

TEST_F(ResultsActionsTest, LargePictureIsFetchedOnceAndPlacedAtThePointer)
{
    // The pointer position must be recorded before the click, because the preview's top is derived
    // from it.
    move_pointer(*results_grid, cell_centre(*results_grid, row_of(11), 0));
    const int y = results_actions->last_pointer_y();
    EXPECT_EQ(y, cell_centre(*results_grid, row_of(11), 0).y());
    click_cell(*results_grid, row_of(11), column(field::picture_text));
    ASSERT_TRUE(picture_settled());
    EXPECT_EQ(service.hits("/pic/big1.jpg"), 1);
    EXPECT_TRUE(QFile::exists(cache.folder() + "P11_dtp.jpg"));
    ASSERT_TRUE(preview->isVisible());
    EXPECT_TRUE(preview->picture_label().isVisible());
    // The top is last_pointer_y() - 55, from big_picture_top.
    EXPECT_EQ(preview->geometry(), QRect(83, y - 55, 350, 350));
    EXPECT_EQ(preview->picture_label().geometry(), QRect(5, 5, 340, 340));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A second click shows it from the cache.
    preview->hide_preview();
    click_cell(*results_grid, row_of(11), column(field::picture_text));
    ASSERT_TRUE(picture_settled());
    EXPECT_EQ(service.hits("/pic/big1.jpg"), 1);
    EXPECT_TRUE(preview->isVisible());

    // The same picture for another product is its own file.
    click_cell(*results_grid, row_of(15), column(field::picture_text));
    ASSERT_TRUE(picture_settled());
    EXPECT_EQ(service.hits("/pic/big1.jpg"), 2);
}

// A picture host that accepts and never answers until the test lets it: "/stall.jpg"
// waits at the gate, then sends a red picture.
class StalledPictureHost : public LoopbackServer {
public:
    // The handler blocks in gate.pass() until the test releases the gate. wait_arrivals tells the
    // test that a request has reached it.
    StalledPictureHost()
        : LoopbackServer([](httplib::Server& server, Gate& gate) {
              server.Get("/stall.jpg", [&gate](const httplib::Request&, httplib::Response& res) {
                  gate.pass();
                  res.set_content(make_jpeg(400, 400, Qt::red).toStdString(), "image/jpeg");
              });
          })
    {
    }
};

// The colour in the middle of the picture the preview shows.
QColor shown_colour(const PreviewPanel& preview)
{
    const QImage shown = preview.picture_label().pixmap().toImage();
    // A missing pixmap gives an invalid colour, which near() then rejects.
    return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
}

bool near(const QColor& a, QColor b)
{
    // A tolerance of 40 per channel allows for JPEG altering the plain colours.
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// Runs the event loop until everything posted so far has been handled.
bool events_handled()
{
    bool fired = false;
    // A zero timer runs only after what is already queued, so it firing shows that the queue was
    // drained that far.
    QTimer::singleShot(0, [&] { fired = true; });
    return wait_until([&] { return fired; });
}

class StalledPicture : public ResultsActionsTest {
protected:
    void SetUp() override
    {
        ResultsActionsTest::SetUp();
        // P16 is added after the base rows, so the grid must be reopened for it to appear.
        add_result({16, "P16", "stalled picture", 60, 600, "淘宝网", kNotYet, stalled.url("/stall.jpg"), "http://shop/p16"});
        reopen_results();
    }

    StalledPictureHost stalled;
};

// While the picture host says nothing, the window's event loop goes on: timers fire,
// clicks are handled, and a newer picture click is shown; the stalled one never is.
TEST_F(StalledPicture, TheWindowAnswersAndANewerClickSupersedes)
{
    click_cell(*results_grid, row_of(16), column(field::picture_text));
    ASSERT_TRUE(stalled.gate().wait_arrivals(1));
    EXPECT_TRUE(preview->loading());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    EXPECT_FALSE(preview->isVisible());

    // The loop keeps turning while the download stalls: the timer fires and a product click still
    // opens the browser.
    EXPECT_TRUE(events_handled());
    click_cell(*results_grid, row_of(11), column(field::product_name));
    EXPECT_EQ(browser.opened, QStringList{"http://shop/p11"});

    // A newer picture click is shown even though the older request is still waiting.
    click_cell(*results_grid, row_of(11), column(field::picture_text));
    ASSERT_TRUE(picture_settled());
    ASSERT_TRUE(preview->isVisible());
    EXPECT_TRUE(near(shown_colour(*preview), Qt::green)) << shown_colour(*preview).name().toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The host answers at last: the superseded picture is not shown, nor stored, nor an error.
    stalled.gate().release();
    EXPECT_TRUE(events_handled());
    EXPECT_TRUE(near(shown_colour(*preview), Qt::green));
    EXPECT_FALSE(QFile::exists(cache.folder() + "P16_dtp.jpg"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

// A picture that has already come is dropped once a newer click is made before it is
// shown; the newer one, even when it comes later, is the one shown.
TEST_F(StalledPicture, AnOlderPictureNeverCoversANewerClick)
{
    // Called directly with no event loop running, so the finished answer stays posted but
    // unhandled.
    results_actions->on_cell_clicked(row_of(11), field::picture_text);
    // Only the file is watched here, so the answer stays unhandled in the event queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Yields instead of running the loop, because wait_until would deliver the queued answer. The
    // deadline is ten seconds.
    while (!QFile::exists(cache.folder() + "P11_dtp.jpg") && std::chrono::steady_clock::now() < deadline)
        QThread::yieldCurrentThread();
    ASSERT_TRUE(QFile::exists(cache.folder() + "P11_dtp.jpg"));
    results_actions->on_cell_clicked(row_of(16), field::picture_text);
    // The worker reaches the newer request only after it has posted or dropped the older answer.
    ASSERT_TRUE(stalled.gate().wait_arrivals(1));
    // Running the loop now delivers the older answer, which must be dropped because a newer click
    // exists.
    EXPECT_TRUE(events_handled());
    EXPECT_FALSE(preview->isVisible());
    EXPECT_TRUE(preview->loading());

    stalled.gate().release();
    ASSERT_TRUE(picture_settled());
    ASSERT_TRUE(preview->isVisible());
    EXPECT_TRUE(near(shown_colour(*preview), Qt::red)) << shown_colour(*preview).name().toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

TEST_F(ResultsActionsTest, PreviewNearTheTopGoesPartlyOutOfTheWindow)
{
    // Pointer at y 30 gives a top of 30 - 55 = -25, above the window's edge.
    results_actions->on_pointer_moved(10, 30);
    results_actions->on_cell_clicked(row_of(11), field::picture_text);
    ASSERT_TRUE(picture_settled());
    EXPECT_EQ(preview->y(), -25);
}

TEST_F(ResultsActionsTest, FailedDownloadsAndUndecodablePicturesReportTheirReason)
{
    // P14 points at missing.jpg, so the server answers 404. P12's broken.jpg is text, so decoding
    // as JPEG fails. In neither case is a file kept.
    const struct {
        const char* product_code;
        const char* expected;
        bool file_left;
    } cases[] = {
        {"P14", "404", false},
        // An answer that is no picture is not kept.
        {"P12", "JPEG", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product_code);
        errors.clear();
        // A real click: the failure stops in the handler and reaches the error report.
        click_cell(*results_grid, row_of_product(c.product_code), column(field::picture_text));
        ASSERT_TRUE(picture_settled());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(c.expected)) << errors[0].toStdString();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(preview->isVisible());
        EXPECT_EQ(QFile::exists(cache.folder() + c.product_code + "_dtp.jpg"), c.file_left);
    }
    // Nothing was kept, so the next click asks again.
    const int before = service.hits("/pic/broken.jpg");
    errors.clear();
    results_actions->on_cell_clicked(row_of(12), field::picture_text);
    ASSERT_TRUE(picture_settled());
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(service.hits("/pic/broken.jpg"), before + 1);
    EXPECT_FALSE(QFile::exists(cache.folder() + "P12_dtp.jpg"));

    // A damaged file stored by an older version is fetched again and then shown.
    service.put_picture("broken.jpg", make_jpeg(200, 200, Qt::green));
    {
        QFile damaged(cache.folder() + "P12_dtp.jpg");
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("<html>not a picture</html>");
    }
    errors.clear();
    results_actions->on_cell_clicked(row_of(12), field::picture_text);
    ASSERT_TRUE(picture_settled());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(service.hits("/pic/broken.jpg"), before + 2);
}

TEST_F(ResultsActionsTest, FavouriteAddedWhenTheServiceAgrees)
{
    // The marking is optimistic: model, store and painted text show added before any answer
    // arrives.
    click_cell(*results_grid, row_of(11), column(field::favourite_state));
    // The row changes at once, before the answer.
    EXPECT_EQ(favourite_state_of(11), kAlready);
    EXPECT_EQ(stored_favourite_state(11), kAlready);
    EXPECT_EQ(results_model->index(row_of(11), column(field::favourite_state)).data(PaintedTextRole).toString(),
              kAlready);
    // add_favourite_of hides the progress indicator once before sending and once after, so two
    // hides are logged.
    EXPECT_EQ(ui.progress_log(), QStringList({"hide", "hide"}));
    EXPECT_TRUE(ui.notices().isEmpty());
    ASSERT_TRUE(wait_until([&] { return !ui.notices().isEmpty(); }));
    EXPECT_EQ(ui.notices(), QStringList({QStringLiteral("当前选择的商品点击收藏成功！")}));
    EXPECT_EQ(favourite_desk.asked, QStringList({"add 11"}));

    // A second click on the same cell.
    click_cell(*results_grid, row_of(11), column(field::favourite_state));
    EXPECT_EQ(ui.notices().last(), kAlreadyNotice);
    EXPECT_EQ(favourite_desk.asked.size(), 1);
}

TEST_F(ResultsActionsTest, EmptyOfferNumberDoesNothingAtAll)
{
    int row = -1;
    // Finds P14, the only row whose offer number text is empty. Its offer number is 0, so
    // add_favourite_of returns before any effect.
    for (int r = 0; r < results_model->rowCount(); ++r)
        if (results_model->field_text(r, field::offer_number).isEmpty())
            row = r;
    ASSERT_GE(row, 0);
    click_cell(*results_grid, row, column(field::favourite_state));
    EXPECT_TRUE(nothing_happened());
    EXPECT_EQ(results_model->field_text(row, field::favourite_state), kNotYet);
}

// Which answers count as refused (an error page, no service) is the favourites' own test.
TEST_F(ResultsActionsTest, RefusedOrUnreachableServiceTakesTheFavouriteBack)
{
    // With the service refusing, the row shows added at once and is taken back only when the
    // answer comes.
    favourite_desk.accept = false;
    results_actions->on_cell_clicked(row_of(13), field::favourite_state);
    EXPECT_EQ(favourite_state_of(13), kAlready);
    ASSERT_TRUE(wait_until([&] { return !ui.notices().isEmpty(); }));
    EXPECT_EQ(ui.notices(), QStringList({QStringLiteral("当前选择的商品未能收藏，请检查网络连接后再试。")}));
    EXPECT_EQ(favourite_state_of(13), kNotYet);
    EXPECT_EQ(stored_favourite_state(13), kNotYet);
}

TEST_F(ResultsActionsTest, TheFavouriteIsFoundAgainAfterTheRowsMoved)
{
    favourite_desk.accept = false;
    results_actions->on_cell_clicked(row_of(15), field::favourite_state);
    // Re-sorted and filtered before the answer arrives.
    click_title(*results_grid, column(field::price));
    results_shown->filter(QStringList{"淘宝网", "当当网"}, ui);
    ASSERT_TRUE(wait_until([&] { return !ui.notices().isEmpty(); }));
    EXPECT_EQ(stored_favourite_state(15), kNotYet);
    EXPECT_EQ(favourite_state_of(15), kNotYet);
}

TEST_F(ResultsActionsTest, TwoQuickAddsAreEachAnsweredOnTheirOwn)
{
    const struct {
        const char* name;
        bool accept;
        QString state;      // both rows after their answers
        QString notice;     // told twice, once for each
    } cases[] = {
        {"accepted", true, kAlready, QStringLiteral("当前选择的商品点击收藏成功！")},
        {"refused", false, kNotYet, QStringLiteral("当前选择的商品未能收藏，请检查网络连接后再试。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with both offers not added in the store, and reload brings the shown
        // rows in line.
        for (qint64 offer : {11, 13})
            results_store->set_favourite(offer, false);
        results_shown->reload();
        favourite_desk.accept = c.accept;
        ui.clear();
        // The second click comes before the first answer can.
        results_actions->on_cell_clicked(row_of(11), field::favourite_state);
        results_actions->on_cell_clicked(row_of(13), field::favourite_state);
        EXPECT_TRUE(results_actions->favourite_pending());
        // Waits for both notices and for the counter to reach zero, so neither answer is lost.
        ASSERT_TRUE(wait_until([&] { return ui.notices().size() >= 2 && !results_actions->favourite_pending(); }));
        EXPECT_EQ(ui.notices(), QStringList({c.notice, c.notice}));
        for (qint64 offer : {11, 13}) {
            EXPECT_EQ(favourite_state_of(offer), c.state) << offer;
            EXPECT_EQ(stored_favourite_state(offer), c.state) << offer;
        }
    }
}

TEST_F(ResultsActionsTest, ANewSearchOnlyGetsTheMessage)
{
    favourite_desk.accept = false;
    // The page word changes before the answer. A refusal then leaves the stored row added and only
    // gives the notice.
    results_actions->on_cell_clicked(row_of(11), field::favourite_state);
    // Meanwhile the page of another word is shown.
    results_actions->set_page_word("another word");
    ASSERT_TRUE(wait_until([&] { return !ui.notices().isEmpty(); }));
    EXPECT_EQ(ui.notices().size(), 1);
    EXPECT_EQ(stored_favourite_state(11), kAlready);
}

TEST_F(ResultsActionsTest, PointerShapesAndPreviewHiding)
{
    auto show_preview = [&] {
        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(Qt::red);
        preview->show_at(img, 100);
    };
    // The cursor is set to IBeam before each case and again after any change, so IBeam after a
    // move means the move left the cursor alone.
    results_grid->viewport()->setCursor(Qt::IBeamCursor);
    const struct {
        const char* name;
        QPoint at;
        Qt::CursorShape cursor;   // IBeam: unchanged
        bool preview_stays;
    } cases[] = {
        {"picture column", cell_centre(*results_grid, row_of(11), 0), Qt::IBeamCursor, true},
        {"title row", QPoint(cell_centre(*results_grid, 0, 1).x(), 10), Qt::IBeamCursor, true},
        {"title over the picture", QPoint(10, 10), Qt::IBeamCursor, true},
        {"below the rows", QPoint(cell_centre(*results_grid, 0, 1).x(), results_grid->height() - 2), Qt::IBeamCursor,
         true},
        {"name", cell_centre(*results_grid, row_of(11), column(field::product_name)), Qt::PointingHandCursor, false},
        {"offer", cell_centre(*results_grid, row_of(11), column(field::offer_text)), Qt::ArrowCursor, false},
        {"comparison", cell_centre(*results_grid, row_of(11), column(field::comparison_text)), Qt::PointingHandCursor,
         false},
        {"favourite to add", cell_centre(*results_grid, row_of(11), column(field::favourite_state)),
         Qt::PointingHandCursor, false},
        {"favourite added", cell_centre(*results_grid, row_of(12), column(field::favourite_state)), Qt::ArrowCursor,
         false},
        {"price", cell_centre(*results_grid, row_of(12), column(field::price)), Qt::ArrowCursor, false},
    };
    // Makes sure that the point two pixels above the grid's bottom lies below the fifth row,
    // allowing for the title row, so the last case really misses every row.
    ASSERT_GT(results_grid->height() - 2, results_grid->visualRect(results_model->index(4, 0)).bottom() + 22);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show_preview();
        move_pointer(*results_grid, c.at);
        EXPECT_EQ(results_actions->last_pointer_y(), c.at.y());
        EXPECT_EQ(results_grid->viewport()->cursor().shape(), c.cursor);
        EXPECT_EQ(preview->isVisible(), c.preview_stays);
        if (c.cursor != Qt::IBeamCursor)
            results_grid->viewport()->setCursor(Qt::IBeamCursor);
    }
}

// cell_at counts the title as row 0, so model row 2 is cell row 3. The title ends at y 21, y 22 is
// the first row, a point below the rows gives row -1, and a negative x gives column -1.
TEST_F(ResultsActionsTest, CellAtCountsTheTitleAsRowZero)
{
    const QPoint name = cell_centre(*results_grid, 2, 1);
    EXPECT_EQ(results_grid->cell_at(name).column, 1);
    EXPECT_EQ(results_grid->cell_at(name).row, 3);
    EXPECT_EQ(results_grid->cell_at(QPoint(5, 5)).row, 0);
    EXPECT_EQ(results_grid->cell_at(QPoint(5, 5)).column, 0);
    EXPECT_EQ(results_grid->cell_at(QPoint(5, 22)).row, 1);
    EXPECT_EQ(results_grid->cell_at(QPoint(5, 21)).row, 0);
    EXPECT_EQ(results_grid->cell_at(QPoint(5, results_grid->height() - 1)).row, -1);
    EXPECT_EQ(results_grid->cell_at(QPoint(-3, 40)).column, -1);
}

} // namespace
