// The favourites grid: what its cells paint, its clicks and pointer moves.
#include "views_fixture.h"

#include "settings/service_address.h"
#include "testing/test_support.h"
#include "views/grid_roles.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

using namespace hh;
using namespace hh::testing;

namespace {

namespace field = hh::favourites_table;

class FavouritesGrid : public ViewsTest {
protected:
    // Reads one data role of a cell, resolving the column from the field name through the model's
    // column_of on each call. An unset role comes back as an invalid QVariant, and several tests
    // check isValid() to mean "nothing drawn".
    QVariant role(int row, QLatin1String cell_field, int role_id) const
    {
        return favourites_model->index(row, favourites_model->column_of(cell_field)).data(role_id);
    }
    int column(QLatin1String cell_field) const { return favourites_model->column_of(cell_field); }
    void add(const QString& favourite_id, const QString& product_code, const QVariant& stored_price,
             const QVariant& current_price, const QString& stored_time, const QString& picture_url = {})
    {
        add_favourite_row({{field::favourite_id, favourite_id},
                           {field::product_code, product_code},
                           {field::product_name, "name " + product_code},
                           {field::stored_price, stored_price},
                           {field::current_price, current_price},
                           {field::stored_time, stored_time},
                           {field::product_link, "http://shop/" + product_code},
                           {field::large_picture_url, picture_url},
                           {field::merchant, "淘宝网"}});
    }
};

// Checks the eight columns in display order: each one's field, title, header tooltip and width. It
// also checks that no title is a button, so the favourites titles never sort.
TEST_F(FavouritesGrid, DesignedColumns)
{
    // An empty hint means the header's ToolTipRole text must be an empty string, not merely
    // absent.
    const struct {
        QLatin1String field;
        const char* title;
        const char* hint;
        int width;
    } columns[] = {
        {field::picture_text, "图片", "点击下面的小图片可以浏览大图片", 77},
        {field::product_name, "商品名称", "点击下面的商品名称可以进入各大电商页面", 300},
        {field::comparison_text, "精准", "点击精准比价可以获取更详细的比价信息", 80},
        {field::stored_time, "收藏时间", "", 150},
        {field::stored_price, "收藏价格", "", 80},
        {field::current_price, "更新价格", "", 80},
        {field::merchant, "商家", "", 80},
        {field::delete_text, "操作", "", 70},
    };
    // This is an ASSERT so that the loop below never reads past the eight table entries when the
    // column count differs.
    ASSERT_EQ(favourites_model->columnCount(), 8);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(favourites_grid->field_of(c), columns[c].field);
        EXPECT_EQ(favourites_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QString::fromUtf8(columns[c].title));
        EXPECT_EQ(favourites_model->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString(),
                  QString::fromUtf8(columns[c].hint));
        EXPECT_EQ(favourites_grid->columnWidth(c), columns[c].width);
        EXPECT_FALSE(favourites_model->headerData(c, Qt::Horizontal, TitleButtonRole).toBool());
    }
}

TEST_F(FavouritesGrid, PricesAndTheirChange)
{
    // A rise paints in red and a fall in (0, 0x80, 0). Equal or unusable prices leave
    // PaintedColourRole invalid, which compares equal to a default QColor.
    const QColor red(255, 0, 0), green(0, 0x80, 0);
    // The formatting the cases pin down: a whole price gets two decimals (120 gives "￥120.00"), a
    // fractional one keeps its own digits (89.5 gives "￥89.5"), and the difference follows the
    // same rule (99.5 − 89.5 = 10 gives "￥10"; 120.5 − 100 gives "￥20.5"). A change text needs
    // both prices usable and different. A stored price is painted alone whenever it is a positive
    // number.
    const struct {
        QVariant stored_price;
        QVariant current_price;
        const char* stored;     // painted over the stored price; "" none
        const char* current;    // painted over the current price; "" none (the bare bold price stays)
        QColor colour;
    } cases[] = {
        {120, 100, "￥120.00", "￥100.00，降价￥20.00", green},
        {80, 100, "￥80.00", "￥100.00，涨价￥20.00", red},
        {89.5, 99.5, "￥89.5", "￥99.5，涨价￥10", red},
        {120.5, 100, "￥120.5", "￥100.00，降价￥20.5", green},
        {100, 100, "￥100.00", "", {}},
        {QVariant(), 100, "", "", {}},
        {QStringLiteral("abc"), 100, "", "", {}},
        {QStringLiteral("NaN"), QStringLiteral("-5"), "", "", {}},
        {100, QStringLiteral("n/a"), "￥100.00", "", {}},
        {100, QVariant(), "￥100.00", "", {}},
    };
    // n numbers the rows from 1, so every row gets a distinct id, code (C1, C2, …) and a
    // zero-padded stored time.
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        add(QString::number(n), QStringLiteral("C%1").arg(n), c.stored_price, c.current_price,
            QStringLiteral("2024-01-%1").arg(n, 2, 10, QChar('0')));
    }
    reopen_favourites();
    // The loop below pairs model row r with cases[r], so it relies on the rows coming back in the
    // order they were added.
    ASSERT_EQ(favourites_model->rowCount(), int(std::size(cases)));
    for (int r = 0; r < favourites_model->rowCount(); ++r) {
        const auto& c = cases[r];
        SCOPED_TRACE(r);
        EXPECT_EQ(role(r, field::stored_price, PaintedTextRole).toString(), QString::fromUtf8(c.stored));
        EXPECT_EQ(role(r, field::current_price, PaintedTextRole).toString(), QString::fromUtf8(c.current));
        EXPECT_EQ(role(r, field::current_price, PaintedColourRole).value<QColor>(), c.colour);
        // No cell shows what is no price, not even as its bare text.
        for (const QLatin1String f : {field::stored_price, field::current_price}) {
            // Whatever DisplayRole holds must be empty or parse as a positive number. This makes
            // "abc", "NaN", "-5" and "n/a" blank rather than raw.
            const QString shown = role(r, f, Qt::DisplayRole).toString();
            EXPECT_TRUE(shown.isEmpty() || shown.toDouble() > 0) << shown.toStdString();
        }
        // *c.stored is true only for a non-empty text. The 10-pixel offset is checked only where
        // something is painted.
        if (*c.stored) {
            EXPECT_EQ(role(r, field::stored_price, PaintedOffsetRole).toInt(), 10);
        }
        // Every column of every row shares one background colour, unlike the alternating colours
        // of the results grid.
        for (int col = 0; col < 8; ++col)
            EXPECT_EQ(favourites_model->index(r, col).data(Qt::BackgroundRole).value<QColor>(), QColor(0xEE, 0xF7, 0xFF));
    }
    // Equal prices: the bare current price, bold and centred.
    EXPECT_EQ(role(4, field::current_price, Qt::DisplayRole).toString(), "100");
    // Row 4 is the {100, 100} case: no change text is painted, so the plain current price is shown
    // bold and centred. The stored price has no FontRole at all.
    EXPECT_TRUE(role(4, field::current_price, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(Qt::Alignment(role(4, field::current_price, Qt::TextAlignmentRole).toInt()), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_FALSE(role(4, field::stored_price, Qt::FontRole).isValid());
    // Painting goes on over texts that are no prices.
    show_window();
    // Grabbing forces a full paint over rows whose prices are unusable. The non-null pixmap shows
    // that painting completed.
    EXPECT_FALSE(favourites_grid->grab().isNull());
}

// The price change's tooltip: the lowest and highest since the favourite was stored, as
// the last favourites page gave them; an older page gives none, and the cell stays as it was.
TEST_F(FavouritesGrid, LowestAndHighestSinceStoredInThePriceTip)
{
    // Favourite 1 falls from 99.5 to 89.5, favourite 2 rises, favourite 3 is unchanged and
    // favourite 4 falls. Their ids are the keys given to set_price_ranges below.
    add("1", "C1", 99.5, 89.5, "2024-01-01");
    add("2", "C2", 100, 120, "2024-01-02");
    add("3", "C3", 100, 100, "2024-01-03");
    add("4", "C4", 100, 90, "2024-01-04");
    reopen_favourites();
    show_window();
    // Checks what the view really shows, not only ToolTipRole. It sends a genuine ToolTip help
    // event to the viewport at the cell's centre and returns the tip text only if a tip became
    // visible.
    auto shown_tip = [&](int row) {
        // A hidden tip lingers a moment; the next one must start from none.
        QToolTip::hideText();
        EXPECT_TRUE(hh::testing::wait_until([] { return !QToolTip::isVisible(); }, 5000));
        const QRect cell = favourites_grid->visualRect(favourites_model->index(row, column(field::current_price)));
        // visualRect is in viewport coordinates, which is what the event's local position needs.
        // The global position comes from mapping the same point.
        QHelpEvent help(QEvent::ToolTip, cell.center(), favourites_grid->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(favourites_grid->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const struct {
        const char* tip;   // "" none
    } newer[] = {
        {"收藏后最低价：￥89.5\n收藏后最高价：￥99.5"},
        {"收藏后最高价：￥120.00"},
        {""},   // no range for favourite 3
        {""},   // cells that are no prices
    };
    // Ranges are keyed by favourite id as (lowest, highest). Id 1 has both, so the tip has two
    // lines. Id 2 has no lowest, so only the highest appears, with "120" formatted as "￥120.00".
    // Id 3 has no entry. Id 4's values are not prices, so it gets no tip. Id 99 matches no row and
    // changes nothing.
    favourites_model->set_price_ranges({{"1", {"89.5", "99.5"}},
                                        {"2", {"", "120"}},
                                        {"4", {"n/a", "-"}},
                                        {"99", {"1", "2"}}});
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(role(r, field::current_price, Qt::ToolTipRole).toString(), QString::fromUtf8(newer[r].tip));
        EXPECT_EQ(shown_tip(r), QString::fromUtf8(newer[r].tip));
        // The stored price cell never carries a tip, whether or not ranges are set.
        EXPECT_FALSE(role(r, field::stored_price, Qt::ToolTipRole).isValid());
    }
    // The change text itself is untouched by the tip.
    EXPECT_EQ(role(0, field::current_price, PaintedTextRole).toString(), "￥89.5，降价￥10");

    // An older page: no tips, the same painting.
    favourites_model->set_price_ranges({});
    // After set_price_ranges({}), every ToolTipRole is invalid and hovering shows no tip at all.
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_FALSE(role(r, field::current_price, Qt::ToolTipRole).isValid());
        EXPECT_EQ(shown_tip(r), QString());
    }
    // Clearing the ranges leaves favourite 2's painted rise text exactly as before.
    EXPECT_EQ(role(1, field::current_price, PaintedTextRole).toString(), "￥120.00，涨价￥20.00");

    // An offer out of stock says so under its current price, and only there.
    favourites_model->set_out_of_stock({"2", "99"});
    // Out-of-stock marks are keyed by favourite id. "2" marks only row 1, "99" matches nothing,
    // and the mark appears only in the current price cell.
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(role(r, field::current_price, CellMarkRole).toString(), r == 1 ? QStringLiteral("缺货") : QString());
        EXPECT_TRUE(role(r, field::stored_price, CellMarkRole).toString().isEmpty());
    }
    favourites_model->set_out_of_stock({});
    // An empty set removes the mark that was there.
    EXPECT_TRUE(role(1, field::current_price, CellMarkRole).toString().isEmpty());
}

// Favourites find a thumbnail from the product code's file alone; no add_index call is made,
// unlike the results grid. A code with no file, or an empty code, gives no ThumbPathRole.
TEST_F(FavouritesGrid, ThumbnailFromTheCacheWithoutAnIndex)
{
    {
        // The inner scope closes the QFile, so the JPEG bytes are on disk before the model is
        // reopened.
        QFile f(thumb_file("F1"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(make_jpeg(100, 100, Qt::blue));
    }
    add("1", "F1", 10, 10, "a");
    add("2", "F2", 10, 10, "b");
    add("3", "", 10, 10, "c");
    reopen_favourites();
    EXPECT_EQ(role(0, field::picture_text, ThumbPathRole).toString(), thumb_file("F1"));
    EXPECT_FALSE(role(1, field::picture_text, ThumbPathRole).isValid());
    EXPECT_FALSE(role(2, field::picture_text, ThumbPathRole).isValid());
    // Outside a fetch, a row without a thumbnail shows no placeholder text.
    EXPECT_TRUE(role(1, field::picture_text, Qt::DisplayRole).toString().isEmpty());
    // Only after set_column_colours are the three clickable fields blue; the stored time stays
    // black.
    favourites_model->set_column_colours();
    for (QLatin1String blue : {field::product_name, field::comparison_text, field::delete_text})
        EXPECT_EQ(role(0, blue, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255)) << QString(blue).toStdString();
    EXPECT_EQ(role(0, field::stored_time, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
}

// While the list's thumbnails are on their way, a row without its thumbnail says so; one
// that has it shows it, and a row without a product code stays as it is. A thumbnail that
// never came leaves the cell blank once the fetch is over.
TEST_F(FavouritesGrid, ThumbnailsOnTheirWaySayLoading)
{
    {
        // The scope closes the file before the rows are read, as in the previous test.
        QFile f(thumb_file("F1"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(make_jpeg(100, 100, Qt::blue));
    }
    add("1", "F1", 10, 10, "a");
    add("2", "F2", 10, 10, "b");
    add("3", "", 10, 10, "c");
    reopen_favourites();
    // The spy is attached before loading is switched on. A non-empty spy shows that the model
    // announced the change, so a shown view would repaint.
    QSignalSpy changed(favourites_model, &QAbstractItemModel::dataChanged);
    favourites_model->set_thumbnails_loading(true);
    EXPECT_FALSE(changed.isEmpty());
    const struct {
        int row;
        QString loading;   // the picture cell's text while the fetch runs
    } cases[] = {{0, ""}, {1, QStringLiteral("加载中…")}, {2, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(role(c.row, field::picture_text, Qt::DisplayRole).toString(), c.loading) << c.row;
        // The loading state touches only the picture cell; the product names stay as they were.
        EXPECT_TRUE(role(c.row, field::product_name, Qt::DisplayRole).toString().startsWith("name")) << c.row;
    }
    EXPECT_TRUE(role(0, field::picture_text, ThumbPathRole).isValid());
    show_window();
    EXPECT_FALSE(favourites_grid->grab().isNull());

    // Once loading is switched off, every picture cell is blank, including row 1, whose thumbnail
    // never arrived.
    favourites_model->set_thumbnails_loading(false);
    for (const auto& c : cases)
        EXPECT_TRUE(role(c.row, field::picture_text, Qt::DisplayRole).toString().isEmpty()) << c.row;
}

// Clicking the product name opens the product link, and clicking the comparison text opens the
// comparison page built from the service host and the product name. The other four fields open
// nothing and ask nothing.
TEST_F(FavouritesGrid, OpenAndCompare)
{
    add("1", "F1", 10, 10, "a");
    reopen_favourites();
    favourites_actions->on_cell_clicked(0, field::product_name);
    favourites_actions->on_cell_clicked(0, field::comparison_text);
    for (QLatin1String inert : {field::stored_time, field::stored_price, field::current_price, field::merchant})
        favourites_actions->on_cell_clicked(0, inert);
    // Exactly two pages are opened, in click order.
    EXPECT_EQ(browser.opened, QStringList({"http://shop/F1", address::comparison_page(service.host(), "name F1")}));
    EXPECT_TRUE(ui.questions().isEmpty());
}

// Which answers count as refused (an error page, no service) and the request the service
// gets are the favourites' own test; here, what the grid does with the answer.
TEST_F(FavouritesGrid, DeleteFlow)
{
    using Shown = FavouritesActions::Shown;
    // answer is the user's reply to the confirmation. shown is the list on screen when the click
    // lands. asked, sent and deleted record whether the question came, whether a remove request
    // went out, and whether the row left both model and store. status and notice are the one
    // message expected, if any. The id "  77\t" checks that a padded id is still sent; the
    // expected request is built from the id exactly as stored.
    const struct {
        const char* name;
        QString favourite_id;
        bool answer;
        Shown shown;
        bool accept;   // the service's side
        bool asked;
        bool sent;
        bool deleted;
        QString status;
        QString notice;
    } cases[] = {
        {"ok in favourites", "  77\t", true, Shown::Favourites, true, true, true, true,
         QStringLiteral("您收藏的商品共有: 1 条记录"), QString()},
        {"ok in price drops", "78", true, Shown::PriceDrops, true, true, true, true,
         QStringLiteral("您收藏的商品共有降价通知: 1 条记录"), QString()},
        {"ok, the view left meanwhile", "76", true, Shown::None, true, true, true, true, QString(), QString()},
        {"refused", "80", true, Shown::Favourites, false, true, true, false, QString(),
         QStringLiteral("当前选择的收藏商品未能删除，请检查网络连接后再试。")},
        {"cancel", "79", false, Shown::Favourites, true, true, false, false, QString(), QString()},
        {"empty favourite id", "", true, Shown::Favourites, true, false, false, false, QString(), QString()},
    };
    // Each case empties the favourites table, adds two rows, reopens the model and starts with a
    // fresh RecordingUi, so no case sees another's rows or messages.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        favourite_desk.accept = c.accept;
        db->exec(QStringLiteral("delete from %1").arg(field::name));
        add(c.favourite_id, "F1", 10, 10, "2024-01-01");
        add("9", "F2", 10, 10, "2024-01-02");
        reopen_favourites();
        ui = RecordingUi();
        ui.answer = c.answer;
        favourites_actions->set_shown(c.shown);
        // The desk's request count is taken before the click, so each case checks only its own
        // requests.
        const int asked = int(favourite_desk.asked.size());
        show_window();
        // The click goes through the shown grid, not straight to on_cell_clicked, so the delete
        // column's cell is really hit.
        click_cell(*favourites_grid, 0, column(field::delete_text));
        EXPECT_EQ(ui.questions(), c.asked ? QStringList({QStringLiteral("确定删除当前选择的收藏商品吗？ ")}) : QStringList());
        // Nothing goes before the service has answered.
        EXPECT_EQ(favourites_model->rowCount(), 2);
        // The delete finishes asynchronously. Waiting for delete_pending() to clear is what makes
        // the checks below see the final state.
        ASSERT_TRUE(wait_until([&] { return !favourites_actions->delete_pending(); }));
        EXPECT_EQ(favourites_model->rowCount(), c.deleted ? 1 : 2);
        // The store is checked as well as the model, so a row hidden only in the view would fail
        // here.
        EXPECT_EQ(favourites_store->rows().size(), c.deleted ? 1 : 2);
        EXPECT_EQ(ui.statuses(), c.status.isEmpty() ? QStringList() : QStringList({c.status}));
        EXPECT_EQ(ui.notices(), c.notice.isEmpty() ? QStringList() : QStringList({c.notice}));
        if (c.sent) {
            EXPECT_EQ(favourite_desk.asked.last(), "remove " + c.favourite_id);
        }
        EXPECT_EQ(favourite_desk.asked.size(), asked + (c.sent ? 1 : 0));
    }
}

// Two favourites are deleted with both requests in flight. The third click, on row 0 while its
// removal is still pending, sends nothing. All three clicks run before any answer, so row 0 is
// still favourite 5 at the third click. Only 7 remains, exactly two requests went out, and the
// last status counts one record.
TEST_F(FavouritesGrid, ASecondDeleteDoesNotCancelTheFirst)
{
    add("5", "F1", 10, 10, "a");
    add("6", "F2", 10, 10, "b");
    add("7", "F3", 10, 10, "c");
    reopen_favourites();
    favourites_actions->set_shown(FavouritesActions::Shown::Favourites);
    // The second click comes before the first answer can.
    favourites_actions->on_cell_clicked(0, field::delete_text);
    favourites_actions->on_cell_clicked(1, field::delete_text);
    // A third click on a favourite already on its way sends nothing more.
    favourites_actions->on_cell_clicked(0, field::delete_text);
    ASSERT_TRUE(wait_until([&] { return favourites_model->rowCount() == 1; }));
    EXPECT_EQ(favourites_model->row(0).favourite_id, "7");
    ASSERT_EQ(favourites_store->rows().size(), 1);
    EXPECT_EQ(favourites_store->rows()[0].favourite_id, "7");
    EXPECT_EQ(favourite_desk.asked, QStringList({"remove 5", "remove 6"}));
    EXPECT_TRUE(ui.notices().isEmpty());
    EXPECT_EQ(ui.statuses().last(), QStringLiteral("您收藏的商品共有: 1 条记录"));
}

// Deleting the only favourite reports a count of 0, and the empty grid still paints.
TEST_F(FavouritesGrid, DeletingTheLastFavourite)
{
    add("5", "F1", 10, 10, "a");
    reopen_favourites();
    favourites_actions->set_shown(FavouritesActions::Shown::Favourites);
    favourites_actions->on_cell_clicked(0, field::delete_text);
    ASSERT_TRUE(wait_until([&] { return favourites_model->rowCount() == 0; }));
    EXPECT_EQ(ui.statuses(), QStringList({QStringLiteral("您收藏的商品共有: 0 条记录")}));
    show_window();
    EXPECT_FALSE(favourites_grid->grab().isNull());
}

TEST_F(FavouritesGrid, PreviewPlacementNearTheBottom)
{
    // preview_top has a threshold: up to 400 the top is the argument minus 30 (400 gives 370, and
    // 10 gives −20, so it may go negative). Above 400 it is a fixed 330 for 700.
    EXPECT_EQ(FavouritesActions::preview_top(500, 700), 330);
    EXPECT_EQ(FavouritesActions::preview_top(400, 700), 370);
    EXPECT_EQ(FavouritesActions::preview_top(401, 700), 330);
    EXPECT_EQ(FavouritesActions::preview_top(10, 700), -20);

    // Row 0's large picture comes from the test service. Row 1 has an empty URL, so clicking its
    // picture must show nothing.
    service.put_picture("fav.jpg", make_jpeg(300, 300, Qt::yellow));
    add("1", "F1", 10, 10, "a", "http://" + service.host() + "/pic/fav.jpg");
    add("2", "F2", 10, 10, "b", "");
    reopen_favourites();
    show_window();
    favourites_actions->on_cell_clicked(1, field::picture_text);
    EXPECT_FALSE(preview->isVisible());
    // The pointer's last y decides the placement: 650 is over the threshold, so the top is 330.
    // Later, 100 gives 100 − 30 = 70.
    favourites_actions->on_pointer_moved(10, 650);
    favourites_actions->on_cell_clicked(0, field::picture_text);
    ASSERT_TRUE(picture_settled());
    ASSERT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->geometry(), QRect(83, 330, 350, 350));
    favourites_actions->on_pointer_moved(10, 100);
    favourites_actions->on_cell_clicked(0, field::picture_text);
    ASSERT_TRUE(picture_settled());
    EXPECT_EQ(preview->y(), 70);
    // The second click reuses the picture it already has, so the service sees a single request.
    EXPECT_EQ(service.hits("/pic/fav.jpg"), 1);
    // No override cursor is left set once the picture has settled.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FavouritesGrid, PointerShapes)
{
    add("1", "F1", 10, 10, "a");
    reopen_favourites();
    show_window();
    const QImage img(10, 10, QImage::Format_RGB32);
    // Column 0 is skipped here. Moving over any other cell hides a shown preview, and only the
    // three clickable fields get the pointing hand.
    for (int c = 1; c < 8; ++c) {
        preview->show_at(img, 50);
        favourites_actions->on_pointer_moved(cell_centre(*favourites_grid, 0, c).x(), cell_centre(*favourites_grid, 0, c).y());
        const QString cell_field = favourites_grid->field_of(c);
        const bool hand = cell_field == field::product_name || cell_field == field::comparison_text ||
                          cell_field == field::delete_text;
        EXPECT_EQ(favourites_grid->viewport()->cursor().shape(), hand ? Qt::PointingHandCursor : Qt::ArrowCursor) << c;
        EXPECT_FALSE(preview->isVisible());
    }
    preview->show_at(img, 50);
    // Over the picture column the preview stays shown.
    favourites_actions->on_pointer_moved(cell_centre(*favourites_grid, 0, 0).x(), cell_centre(*favourites_grid, 0, 0).y());
    EXPECT_TRUE(preview->isVisible());
    // A move to y 5 also leaves it shown, and the y is still recorded for the next placement.
    favourites_actions->on_pointer_moved(100, 5);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(favourites_actions->last_pointer_y(), 5);
}

} // namespace
