// Clicks and pointer moves over the results grid.
#include "views_fixture.h"

#include "settings/service_address.h"
#include "views/grid_roles.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTest>

using namespace hh;
using namespace hh::testing;

namespace {

const QString kNotYet = QStringLiteral("点击收藏");
const QString kAlready = QStringLiteral("已收藏");
const QString kAlreadyNotice = QStringLiteral("当前选择的商品已经被收藏，请检验。");

class ResultsActionsTest : public ViewsTest {
protected:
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
        session.search_word = "word";
        DBGridEh1->setGeometry(0, 0, 1100, 450);
        DBGridEh1->raise();
        show_window();
    }
    QString pic(const QString& name) const { return "http://" + service.host() + "/pic/" + name; }
    int column(const char* field) const { return DataSource1->column_of(QString::fromUtf8(field)); }
    int row_of_cph(const QString& cph) const
    {
        for (int r = 0; r < ADOQuery2->record_count(); ++r)
            if (ADOQuery2->text_at(r, "cph") == cph)
                return r;
        return -1;
    }
    QString check_of(qint64 bh) const
    {
        return ADOQuery2->text_at(row_of(bh), "check");
    }
    QString stored_check(qint64 bh) const
    {
        Query q(*db, "select * from cxnr");
        q.open();
        return q.locate("bh", bh) ? q.field_text("check") : QString("<none>");
    }
    bool nothing_happened() const
    {
        return browser.opened.isEmpty() && ui.notices().isEmpty() && ui.progress_log().isEmpty() &&
               !BigPanel->isVisible() && service.requests().isEmpty() && QApplication::overrideCursor() == nullptr;
    }
};

TEST_F(ResultsActionsTest, ProductAndComparisonPagesOpenInTheBrowser)
{
    click_cell(*DBGridEh1, row_of(12), column("cpmc"));
    click_cell(*DBGridEh1, row_of(13), column("bz2"));
    click_cell(*DBGridEh1, row_of(13), column("bz2"));
    const QString comparison = address::comparison_page(service.host(), "third product");
    EXPECT_EQ(browser.opened, QStringList({"http://shop/p12", comparison, comparison}));
    EXPECT_TRUE(comparison.startsWith("http://" + service.host() + "/list.aspx?k="));
}

TEST_F(ResultsActionsTest, InertColumnsDoNothing)
{
    for (const char* field : {"hdxx", "jg", "rc", "sjlx", "zpbz", "pjjb"}) {
        click_cell(*DBGridEh1, row_of(11), column(field));
        EXPECT_TRUE(nothing_happened()) << field;
    }
    EXPECT_EQ(check_of(11), kNotYet);
}

TEST_F(ResultsActionsTest, EmptyPictureAddressDoesNothing)
{
    click_cell(*DBGridEh1, row_of(13), column("bz1"));
    EXPECT_TRUE(nothing_happened());
}

TEST_F(ResultsActionsTest, LargePictureIsFetchedOnceAndPlacedAtThePointer)
{
    move_pointer(*DBGridEh1, cell_centre(*DBGridEh1, row_of(11), 0));
    const int y = results->last_pointer_y();
    EXPECT_EQ(y, cell_centre(*DBGridEh1, row_of(11), 0).y());
    click_cell(*DBGridEh1, row_of(11), column("bz1"));
    EXPECT_EQ(service.hits("/pic/big1.jpg"), 1);
    EXPECT_TRUE(QFile::exists(cache.folder() + "P11_dtp.jpg"));
    ASSERT_TRUE(BigPanel->isVisible());
    EXPECT_TRUE(BigPanel->BigImage->isVisible());
    EXPECT_EQ(BigPanel->geometry(), QRect(83, y - 55, 350, 350));
    EXPECT_EQ(BigPanel->BigImage->geometry(), QRect(5, 5, 340, 340));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A second click shows it from the cache.
    BigPanel->hide_preview();
    click_cell(*DBGridEh1, row_of(11), column("bz1"));
    EXPECT_EQ(service.hits("/pic/big1.jpg"), 1);
    EXPECT_TRUE(BigPanel->isVisible());

    // The same picture for another product is its own file.
    click_cell(*DBGridEh1, row_of(15), column("bz1"));
    EXPECT_EQ(service.hits("/pic/big1.jpg"), 2);
}

TEST_F(ResultsActionsTest, PreviewNearTheTopGoesPartlyOutOfTheWindow)
{
    results->DBGridEh1MouseMove(10, 30);
    results->DBGridEh1CellClick(row_of(11), "bz1");
    EXPECT_EQ(BigPanel->y(), -25);
}

TEST_F(ResultsActionsTest, FailedDownloadsAndUndecodablePicturesReportTheirReason)
{
    const struct {
        qint64 bh;
        const char* expected;
        bool file_left;
    } cases[] = {
        {14, "404", false},
        {12, "JPEG", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bh);
        try {
            results->DBGridEh1CellClick(row_of_cph(QStringLiteral("P%1").arg(c.bh)), "bz1");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.expected)) << e.what();
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(BigPanel->isVisible());
        EXPECT_EQ(QFile::exists(cache.folder() + QStringLiteral("P%1_dtp.jpg").arg(c.bh)), c.file_left);
    }
    // The undecodable file stays and fails again without another download.
    const int before = service.hits("/pic/broken.jpg");
    EXPECT_THROW(results->DBGridEh1CellClick(row_of(12), "bz1"), std::runtime_error);
    EXPECT_EQ(service.hits("/pic/broken.jpg"), before);
}

TEST_F(ResultsActionsTest, FavouriteAddedWhenTheServiceAgrees)
{
    click_cell(*DBGridEh1, row_of(11), column("check"));
    // The row changes at once, before the answer.
    EXPECT_EQ(check_of(11), kAlready);
    EXPECT_EQ(stored_check(11), kAlready);
    EXPECT_EQ(DataSource1->index(row_of(11), column("check")).data(PaintedTextRole).toString(), kAlready);
    EXPECT_EQ(ui.progress_log(), QStringList({"hide", "hide"}));
    EXPECT_TRUE(ui.notices().isEmpty());
    ASSERT_TRUE(wait_until([&] { return !ui.notices().isEmpty(); }));
    EXPECT_EQ(ui.notices(), QStringList({QStringLiteral("当前选择的商品点击收藏成功！")}));
    const QString request = address::add_favourite(service.host(), "u1", "p1", "11");
    EXPECT_EQ(service.requests(), QStringList({request.mid(request.indexOf("/OpFav"))}));

    // A second click on the same cell.
    click_cell(*DBGridEh1, row_of(11), column("check"));
    EXPECT_EQ(ui.notices().last(), kAlreadyNotice);
    EXPECT_EQ(service.hits("/OpFav.aspx"), 1);
}

TEST_F(ResultsActionsTest, EmptyOfferNumberDoesNothingAtAll)
{
    int row = -1;
    for (int r = 0; r < ADOQuery2->record_count(); ++r)
        if (ADOQuery2->text_at(r, "bh").isEmpty())
            row = r;
    ASSERT_GE(row, 0);
    click_cell(*DBGridEh1, row, column("check"));
    ASSERT_TRUE(ADOQuery2->field_text("bh").isEmpty());
    EXPECT_TRUE(nothing_happened());
    EXPECT_EQ(ADOQuery2->field_text("check"), kNotYet);
}

TEST_F(ResultsActionsTest, RefusedOrUnreachableServiceTakesTheFavouriteBack)
{
    const struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"refused", [&] { service.set_answer("RESULT=FAIL"); }},
        {"error page", [&] { service.set_answer("<html>Server error</html>"); }},
        {"down", [&] { settings.set("service_host", QStringLiteral("127.0.0.1:%1").arg(closed_port())); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        ui.clear();
        results->DBGridEh1CellClick(row_of(13), "check");
        EXPECT_EQ(check_of(13), kAlready);
        ASSERT_TRUE(wait_until([&] { return !ui.notices().isEmpty(); }));
        EXPECT_EQ(ui.notices(), QStringList({QStringLiteral("当前选择的商品未能收藏，请检查网络连接后再试。")}));
        EXPECT_EQ(check_of(13), kNotYet);
        EXPECT_EQ(stored_check(13), kNotYet);
    }
}

TEST_F(ResultsActionsTest, TheFavouriteIsFoundAgainAfterTheRowsMoved)
{
    service.set_answer("RESULT=FAIL");
    results->DBGridEh1CellClick(row_of(15), "check");
    // Re-sorted and filtered before the answer arrives.
    ADOQuery2->sort("jg DESC");
    get_cxnr(*ADOQuery2, {false, true, false, false, false, true, false, false}, ui);
    ASSERT_TRUE(wait_until([&] { return !ui.notices().isEmpty(); }));
    EXPECT_EQ(stored_check(15), kNotYet);
    EXPECT_EQ(check_of(15), kNotYet);
}

TEST_F(ResultsActionsTest, ANewSearchOnlyGetsTheMessage)
{
    service.set_answer("RESULT=FAIL");
    results->DBGridEh1CellClick(row_of(11), "check");
    session.search_word = "another word";
    ASSERT_TRUE(wait_until([&] { return !ui.notices().isEmpty(); }));
    EXPECT_EQ(ui.notices().size(), 1);
    EXPECT_EQ(stored_check(11), kAlready);
}

TEST_F(ResultsActionsTest, PointerShapesAndPreviewHiding)
{
    auto show_preview = [&] {
        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(Qt::red);
        BigPanel->show_at(img, 100);
    };
    DBGridEh1->viewport()->setCursor(Qt::IBeamCursor);
    const struct {
        const char* name;
        QPoint at;
        Qt::CursorShape cursor;   // IBeam: unchanged
        bool preview_stays;
    } cases[] = {
        {"picture column", cell_centre(*DBGridEh1, row_of(11), 0), Qt::IBeamCursor, true},
        {"title row", QPoint(cell_centre(*DBGridEh1, 0, 1).x(), 10), Qt::IBeamCursor, true},
        {"title over the picture", QPoint(10, 10), Qt::IBeamCursor, true},
        {"below the rows", QPoint(cell_centre(*DBGridEh1, 0, 1).x(), DBGridEh1->height() - 2), Qt::IBeamCursor, true},
        {"name", cell_centre(*DBGridEh1, row_of(11), column("cpmc")), Qt::PointingHandCursor, false},
        {"offer", cell_centre(*DBGridEh1, row_of(11), column("hdxx")), Qt::ArrowCursor, false},
        {"comparison", cell_centre(*DBGridEh1, row_of(11), column("bz2")), Qt::PointingHandCursor, false},
        {"favourite to add", cell_centre(*DBGridEh1, row_of(11), column("check")), Qt::PointingHandCursor, false},
        {"favourite added", cell_centre(*DBGridEh1, row_of(12), column("check")), Qt::ArrowCursor, false},
        {"price", cell_centre(*DBGridEh1, row_of(12), column("jg")), Qt::ArrowCursor, false},
    };
    ASSERT_GT(DBGridEh1->height() - 2, DBGridEh1->visualRect(DataSource1->index(4, 0)).bottom() + 22);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show_preview();
        move_pointer(*DBGridEh1, c.at);
        EXPECT_EQ(results->last_pointer_y(), c.at.y());
        EXPECT_EQ(DBGridEh1->viewport()->cursor().shape(), c.cursor);
        EXPECT_EQ(BigPanel->isVisible(), c.preview_stays);
        if (c.cursor != Qt::IBeamCursor)
            DBGridEh1->viewport()->setCursor(Qt::IBeamCursor);
    }
}

TEST_F(ResultsActionsTest, CellAtCountsTheTitleAsRowZero)
{
    const QPoint name = cell_centre(*DBGridEh1, 2, 1);
    EXPECT_EQ(DBGridEh1->cell_at(name).col, 1);
    EXPECT_EQ(DBGridEh1->cell_at(name).row, 3);
    EXPECT_EQ(DBGridEh1->cell_at(QPoint(5, 5)).row, 0);
    EXPECT_EQ(DBGridEh1->cell_at(QPoint(5, 5)).col, 0);
    EXPECT_EQ(DBGridEh1->cell_at(QPoint(5, 22)).row, 1);
    EXPECT_EQ(DBGridEh1->cell_at(QPoint(5, 21)).row, 0);
    EXPECT_EQ(DBGridEh1->cell_at(QPoint(5, DBGridEh1->height() - 1)).row, -1);
    EXPECT_EQ(DBGridEh1->cell_at(QPoint(-3, 40)).col, -1);
}

} // namespace
