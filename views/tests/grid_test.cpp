// The results grid: its look, what each cell paints, filtered results and the sorting titles.
#include "views_fixture.h"

#include "views/filtered_results.h"
#include "views/grid_roles.h"
#include "views/picture_memo.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

using namespace hh;
using namespace hh::testing;

namespace {

namespace field = hh::results_table;

// The picture cell's placeholder while a thumbnail is awaited; the favourites grid shows the same
// text during a fetch.
const QString kLoading = QStringLiteral("加载中…");

// Overwrites any existing file. ASSERT_TRUE inside a void helper leaves only this helper, so the
// calling test continues, though the failure is reported.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Whether any pixel inside the rectangle matches.
bool any_pixel(const QImage& image, const QRect& rect, const std::function<bool(QColor)>& match)
{
    // QRect's bottom() and right() are inclusive, so the loops cover exactly the rectangle's
    // pixels. Callers keep the rectangle inside the image.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (match(image.pixelColor(x, y)))
                return true;
    return false;
}

// Loose thresholds: one channel above 170 and the other two below 90, so antialiased text edges
// still count.
bool reddish(QColor c) { return c.red() > 170 && c.green() < 90 && c.blue() < 90; }
bool bluish(QColor c) { return c.blue() > 170 && c.red() < 90 && c.green() < 90; }

// visualRect is in viewport coordinates. grab() on the grid includes the title row, so the
// rectangle is mapped into the grid widget's own coordinates.
QRect cell_rect(const DataGrid& grid, int row, int column)
{
    const QRect r = grid.visualRect(grid.model()->index(row, column));
    return QRect(grid.viewport()->mapTo(&grid, r.topLeft()), r.size());
}

class ResultsGrid : public ViewsTest {
protected:
    // Rows are found by offer number through row_of, so a check follows the same offer across
    // sorts and filters.
    QVariant role(qint64 offer_number, QLatin1String cell_field, int role_id) const
    {
        const int row = row_of(offer_number);
        const int column = results_model->column_of(cell_field);
        return results_model->index(row, column).data(role_id);
    }
};

// Checks the ten columns' field, title, hint, width and title-button flag; only price and
// popularity are buttons. It then checks the grid's look: the row-number column is hidden, rows
// are 70 pixels tall here and 77 in favourites, nothing is editable, single cells are selected,
// and the view's own sorting is off.
TEST_F(ResultsGrid, DesignedColumnsAndLook)
{
    const struct {
        QLatin1String field;
        const char* title;
        const char* hint;
        int width;
        bool button;
    } columns[] = {
        {field::picture_text, "图片", "点击下面的小图片可以浏览大图片", 70, false},
        {field::product_name, "商品名称", "点击下面的商品名称可以进入各大电商页面", 300, false},
        {field::comparison_text, "精准", "点击精准比价可以获取更详细的比价信息", 80, false},
        {field::offer_text, "优惠", "", 150, false},
        {field::price, "价格", "点击此处列表按价格排序", 80, true},
        {field::popularity, "人气", "点击此处列表按人气排序", 80, true},
        {field::merchant, "商家", "", 80, false},
        {field::trust_label, "正品", "", 50, false},
        {field::star_rating, "推荐等级", "", 90, false},
        {field::favourite_state, "收藏", "", 70, false},
    };
    ASSERT_EQ(results_model->columnCount(), 10);
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(results_grid->field_of(c), columns[c].field);
        EXPECT_EQ(results_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QString::fromUtf8(columns[c].title));
        EXPECT_EQ(results_model->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString(),
                  QString::fromUtf8(columns[c].hint));
        EXPECT_EQ(results_grid->columnWidth(c), columns[c].width) << c;
        EXPECT_EQ(results_model->headerData(c, Qt::Horizontal, TitleButtonRole).toBool(), columns[c].button) << c;
    }
    EXPECT_FALSE(results_grid->verticalHeader()->isVisible());
    EXPECT_EQ(results_grid->verticalHeader()->defaultSectionSize(), 70);
    EXPECT_EQ(favourites_grid->verticalHeader()->defaultSectionSize(), 77);
    EXPECT_EQ(results_grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(results_grid->selectionBehavior(), QAbstractItemView::SelectItems);
    EXPECT_FALSE(results_grid->isSortingEnabled());
    // The title height and font sizes are checked only after the window is shown.
    show_window();
    EXPECT_EQ(results_grid->horizontalHeader()->height(), 22);
    EXPECT_EQ(results_grid->font().pixelSize(), 15);
    EXPECT_EQ(results_grid->horizontalHeader()->font().pixelSize(), 16);
    EXPECT_TRUE(results_grid->horizontalHeader()->font().bold());

    // Widths survive the rows being replaced.
    results_grid->setColumnWidth(1, 265);
    // The fields are: offer number, product code, name, price, popularity, merchant and,
    // optionally, favourite state.
    add_result({1, "P1", "a", 5, 1, "淘宝网"});
    reopen_results();
    // A width set by hand stays 265 after the rows are replaced by a reopen.
    EXPECT_EQ(results_grid->columnWidth(1), 265);
}

TEST_F(ResultsGrid, DrawingCases)
{
    add_result({1, "P1", "Taobao product", 199, 1523, "淘宝网", "点击收藏"});
    add_result({2, "P2", "Yihaodian product", 199.5, 1523, "1号店", "已收藏"});
    add_result({3, "P3", "Other shop product", QVariant(), 1523, "凡客诚品", "其他"});
    add_result({4, "", "No code", 300, 7, "淘宝网", "点击收藏"});
    add_result({5, "P5", "Tmall product", QStringLiteral("199.00"), QVariant(), "天猫商城", ""});
    reopen_results();

    // An invalid painted value means PaintedTextRole is unset and the standard drawing is used.
    // Traces: price 199 gives "￥199.00", 199.5 gives "￥199.5", and the string "199.00" also gives
    // "￥199.00". Popularity takes one wording or another depending on the merchant, and a third
    // merchant gets the bare number. Only the favourite invitation is painted blue, at offset 5. A
    // row with no product code paints nothing in any of these cells.
    const struct {
        qint64 offer_number;
        QLatin1String field;
        QVariant painted;   // null: the standard drawing stays
        int offset;
        QColor colour;      // invalid: the current text colour
    } cases[] = {
        {1, field::price, QStringLiteral("￥199.00"), 10, {}},
        {2, field::price, QStringLiteral("￥199.5"), 10, {}},
        {5, field::price, QStringLiteral("￥199.00"), 10, {}},   // stored as a number: 199
        {3, field::price, QVariant(), 0, {}},                     // empty price
        {1, field::popularity, QStringLiteral("销量1523笔"), 10, {}},
        {2, field::popularity, QStringLiteral("评论1523条"), 10, {}},
        {3, field::popularity, QVariant(), 0, {}},                // another merchant: the bare number
        {5, field::popularity, QVariant(), 0, {}},                // empty count
        {1, field::favourite_state, QStringLiteral("点击收藏"), 5, QColor(0, 0, 255)},
        {2, field::favourite_state, QStringLiteral("已收藏"), 5, {}},
        {3, field::favourite_state, QVariant(), 0, {}},
        {4, field::price, QVariant(), 0, {}},   // empty product code: standard drawing everywhere
        {4, field::popularity, QVariant(), 0, {}},
        {4, field::favourite_state, QVariant(), 0, {}},
        {1, field::product_name, QVariant(), 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offer_number) + " " + QString(c.field).toStdString());
        const QVariant painted = role(c.offer_number, c.field, PaintedTextRole);
        // This is an ASSERT, so the text, offset and colour are compared only when something is
        // painted.
        ASSERT_EQ(painted.isValid(), c.painted.isValid());
        if (!painted.isValid())
            continue;
        EXPECT_EQ(painted.toString(), c.painted.toString());
        EXPECT_EQ(role(c.offer_number, c.field, PaintedOffsetRole).toInt(), c.offset);
        EXPECT_EQ(role(c.offer_number, c.field, PaintedColourRole).value<QColor>(), c.colour);
    }
    // The standard drawing of a row without code shows the raw values, centred.
    EXPECT_EQ(role(4, field::price, Qt::DisplayRole).toString(), "300");
    // The unpainted cells show their raw values, centred.
    EXPECT_EQ(role(4, field::popularity, Qt::DisplayRole).toString(), "7");
    EXPECT_EQ(role(3, field::popularity, Qt::DisplayRole).toString(), "1523");
    EXPECT_EQ(Qt::Alignment(role(3, field::popularity, Qt::TextAlignmentRole).toInt()), Qt::AlignHCenter | Qt::AlignVCenter);
    // Offer 1 has a code but no thumbnail, so its picture cell shows the loading placeholder.
    EXPECT_EQ(role(1, field::picture_text, Qt::DisplayRole).toString(), kLoading);
}

TEST_F(ResultsGrid, HistoryLowMarkOnThePriceOfTheNamedOffers)
{
    add_result({1, "P1", "a", 199, 10, "淘宝网"});
    add_result({2, "P2", "b", 99, 20, "京东商城"});
    add_result({3, "", "no code", 50, 30, "淘宝网"});
    reopen_results();
    // Offer numbers 2 and 3 are marked, and 3 is marked even without a product code. 404 matches
    // no row and is ignored.
    store_history_lows({2, 3, 404});
    const struct {
        qint64 offer_number;
        QLatin1String field;
        bool marked;
    } cases[] = {
        {1, field::price, false},
        {2, field::price, true},
        {2, field::product_name, false},   // only the price carries it
        {3, field::price, true},           // beside the standard drawing of a row without code
    };
    for (const auto& c : cases) {
        const QVariant mark = role(c.offer_number, c.field, CellMarkRole);
        EXPECT_EQ(mark.isValid(), c.marked) << c.offer_number << " " << QString(c.field).toStdString();
        if (c.marked) {
            EXPECT_EQ(mark.toString(), QStringLiteral("历史低价"));
        }
    }
    // The marks follow the offers through a sort.
    results_shown->sort(QString(field::price), true);
    // Ascending price gives 50 (offer 3), then 99 (offer 2), then 199 (offer 1), so offer 2 moves
    // to row 1 and keeps its mark.
    EXPECT_EQ(row_of(2), 1);
    EXPECT_TRUE(role(2, field::price, CellMarkRole).isValid());
    EXPECT_FALSE(role(1, field::price, CellMarkRole).isValid());

    // Drawn in red at the bottom of the cell, under the price.
    show_window();
    const QImage shot = results_grid->grab().toImage();
    const int price = results_model->column_of(field::price);
    // The lower part of the price cell, from 8 pixels below its centre to its bottom, is where the
    // red mark must show.
    auto bottom_half = [&](qint64 offer_number) {
        const QRect cell = cell_rect(*results_grid, row_of(offer_number), price);
        return QRect(cell.left(), cell.center().y() + 8, cell.width(), cell.height() / 2 - 8);
    };
    EXPECT_TRUE(any_pixel(shot, bottom_half(2), reddish));
    EXPECT_FALSE(any_pixel(shot, bottom_half(1), reddish));

    // A new page without marks takes them away.
    store_history_lows({});
    // Storing an empty set clears the mark shown before.
    EXPECT_FALSE(role(2, field::price, CellMarkRole).isValid());
}

TEST_F(ResultsGrid, RowColoursFollowTheRecordNumber)
{
    add_result({1, "P1", "a", 10, 1, "淘宝网"});
    add_result({2, "P2", "b", 20, 1, "京东商城"});
    add_result({3, "P3", "c", 30, 1, "当当网"});
    reopen_results();
    // Colours alternate by the row's position as shown, starting with odd. Columns 0, 4 and 9 are
    // sampled as first, middle and last.
    const QColor odd(0xF1, 0xFE, 0xFA), even(0xF1, 0xF3, 0xFE);
    for (int column : {0, 4, 9}) {
        EXPECT_EQ(results_model->index(0, column).data(Qt::BackgroundRole).value<QColor>(), odd);
        EXPECT_EQ(results_model->index(1, column).data(Qt::BackgroundRole).value<QColor>(), even);
        EXPECT_EQ(results_model->index(2, column).data(Qt::BackgroundRole).value<QColor>(), odd);
    }
    // A filter that keeps the second and third rows recolours them.
    results_shown->filter(QStringList{"京东商城", "当当网"}, ui);
    ASSERT_EQ(results_model->rowCount(), 2);
    EXPECT_EQ(role(2, field::product_name, Qt::BackgroundRole).value<QColor>(), odd);
    EXPECT_EQ(role(3, field::product_name, Qt::BackgroundRole).value<QColor>(), even);
}

// The selected cell is what the grid paints red: after a filter the first row's cell in
// the column the user last chose is selected, as before the filter.
TEST_F(ResultsGrid, AFilterKeepsTheChosenColumnSelected)
{
    add_result({1, "P1", "a", 10, 1, "淘宝网"});
    add_result({2, "P2", "b", 20, 1, "京东商城"});
    add_result({3, "P3", "c", 30, 1, "当当网"});
    reopen_results();
    // Row 2, column 5 is made current through a real click.
    click_cell(*results_grid, 2, 5);
    ASSERT_TRUE(results_grid->selectionModel()->isSelected(results_model->index(2, 5)));
    results_shown->filter(QStringList{"京东商城", "当当网"}, ui);
    ASSERT_EQ(results_model->rowCount(), 2);
    // After the filter, the current cell is the first row in the same column, and that cell is
    // selected.
    EXPECT_EQ(results_grid->currentIndex(), results_model->index(0, 5));
    EXPECT_TRUE(results_grid->selectionModel()->isSelected(results_model->index(0, 5)));
}

// While a new search is on its way the page before stays stored (it goes in the transaction
// that stores the new page), but neither a merchant filter nor a title brings it back.
TEST_F(ResultsGrid, WhileASearchIsOnItsWayNoFilterShowsThePageBefore)
{
    add_result({1, "P1", "a", 10, 1, "淘宝网"});
    add_result({2, "P2", "b", 20, 1, "京东商城"});
    reopen_results();
    ASSERT_EQ(results_model->rowCount(), 2);
    // show_none hides the page. While it is hidden, neither a filter nor a sort brings rows back.
    results_shown->show_none();
    results_shown->filter(QStringList{"京东商城"}, ui);
    EXPECT_EQ(results_model->rowCount(), 0);
    results_shown->sort(QString(field::price), true);
    EXPECT_EQ(results_model->rowCount(), 0);
    // The page shows again, of the merchants ticked.
    results_shown->show_page();
    EXPECT_EQ(results_model->rowCount(), 1);
}

TEST_F(ResultsGrid, ColumnColoursAfterASearch)
{
    add_result({1, "P1", "a", 10, 1, "淘宝网"});
    reopen_results();
    // Before set_column_colours, every column's text is black.
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(results_model->index(0, c).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    results_model->set_column_colours();
    for (int c = 0; c < 10; ++c) {
        QColor expected(Qt::black);
        // After it, columns 1 and 2 are blue, column 8 takes its own colour, and the rest stay
        // black.
        if (c == 1 || c == 2)
            expected = QColor(0, 0, 255);
        else if (c == 8)
            expected = QColor(0x80, 0x00, 0x40);
        EXPECT_EQ(results_model->index(0, c).data(Qt::ForegroundRole).value<QColor>(), expected) << c;
    }
}

// A thumbnail needs both an index entry and a file. IDX has both and gets its path. NOIDX has only
// a file, NOFILE only an entry, and the empty code has neither usable, so none of these three gets
// a path.
TEST_F(ResultsGrid, ThumbnailsOnlyForIndexedProductsWithAFile)
{
    write_file(thumb_file("IDX"), make_jpeg(120, 120, Qt::red));
    write_file(thumb_file("NOIDX"), make_jpeg(120, 120, Qt::red));
    add_result({1, "IDX", "indexed with file", 10, 1, "淘宝网"});
    add_result({2, "NOIDX", "file without index entry", 20, 1, "淘宝网"});
    add_result({3, "NOFILE", "index entry without file", 30, 1, "淘宝网"});
    add_result({4, "", "empty code", 40, 1, "淘宝网"});
    add_index("IDX");
    add_index("NOFILE");
    add_index("");
    reopen_results();
    EXPECT_EQ(role(1, field::picture_text, ThumbPathRole).toString(), thumb_file("IDX"));
    EXPECT_FALSE(role(2, field::picture_text, ThumbPathRole).isValid());
    EXPECT_FALSE(role(3, field::picture_text, ThumbPathRole).isValid());
    EXPECT_FALSE(role(4, field::picture_text, ThumbPathRole).isValid());

    // Entries appended while a page is read count at once.
    QSignalSpy changed(results_model, &QAbstractItemModel::dataChanged);
    // An index entry added while rows are shown emits dataChanged at once, and the path appears.
    add_index("NOIDX");
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(role(2, field::picture_text, ThumbPathRole).toString(), thumb_file("NOIDX"));
    // A file that a fetcher writes later shows at the next paint.
    write_file(thumb_file("NOFILE"), make_jpeg(50, 50, Qt::green));
    // No signal is needed here: the next read of the role finds the file.
    EXPECT_EQ(role(3, field::picture_text, ThumbPathRole).toString(), thumb_file("NOFILE"));

    // The picture is stretched over the whole cell.
    show_window();
    const QImage shot = results_grid->grab().toImage();
    const QRect cell = cell_rect(*results_grid, row_of(1), 0);
    // Points near the top-left, at the centre and near the bottom-right are all red, so the
    // picture covers the whole cell.
    for (QPoint p : {cell.topLeft() + QPoint(1, 1), cell.center(), cell.bottomRight() - QPoint(2, 2)})
        EXPECT_TRUE(reddish(shot.pixelColor(p))) << p.x() << "," << p.y();
}

// A file that is not a picture, and an empty one, are each decoded once and remembered as failed.
// Later paints do not decode them again, and the cell keeps its placeholder text on the row's
// colour.
TEST_F(ResultsGrid, UndecodableThumbnailKeepsThePlaceholderAndIsDecodedOnce)
{
    write_file(thumb_file("BROKEN"), "<html>not a picture</html>");
    write_file(thumb_file("EMPTY"), QByteArray());
    add_result({1, "BROKEN", "broken", 10, 1, "淘宝网"});
    add_result({2, "EMPTY", "empty", 20, 1, "淘宝网"});
    add_index("BROKEN");
    add_index("EMPTY");
    reopen_results();
    show_window();
    PictureMemo& memo = results_grid->picture_memo();
    // The first paint decodes both files, which is where decode_count reaches 2.
    results_grid->grab();
    EXPECT_TRUE(memo.failed(thumb_file("BROKEN")));
    EXPECT_TRUE(memo.failed(thumb_file("EMPTY")));
    const int decodes = memo.decode_count();
    EXPECT_EQ(decodes, 2);
    results_grid->grab();
    results_grid->viewport()->repaint();
    // Neither a second grab nor a repaint raises the count.
    EXPECT_EQ(memo.decode_count(), decodes);
    // The placeholder text stays on the row colour.
    const QImage shot = results_grid->grab().toImage();
    const QRect cell = cell_rect(*results_grid, row_of(1), 0);
    EXPECT_TRUE(any_pixel(shot, cell, [](QColor c) { return c.lightness() < 100; }));
    EXPECT_EQ(shot.pixelColor(cell.topLeft() + QPoint(2, 2)), QColor(0xF1, 0xFE, 0xFA));
}

TEST(PictureMemoTest, MissingFilesAreNotRememberedAndTheMemoIsBounded)
{
    TempWorkDir dir;
    // The memo's budget is 200 KiB.
    PictureMemo memo(200 * 1024);
    const QString path = dir.file("late.jpg");
    // A missing file returns a null image and is not remembered as failed, so a file written later
    // still decodes.
    EXPECT_TRUE(memo.picture(path, QSize(70, 70)).isNull());
    EXPECT_FALSE(memo.failed(path));
    write_file(path, make_jpeg(400, 400, Qt::blue));
    const QImage picture = memo.picture(path, QSize(70, 70));
    ASSERT_FALSE(picture.isNull());
    // The picture is scaled to the requested size: a 400-pixel JPEG comes back 70 by 70.
    EXPECT_EQ(picture.size(), QSize(70, 70));
    EXPECT_EQ(memo.decode_count(), 1);
    memo.picture(path, QSize(70, 70));
    EXPECT_EQ(memo.decode_count(), 1);
    // Another cell size is another picture.
    EXPECT_EQ(memo.picture(path, QSize(77, 77)).size(), QSize(77, 77));
    EXPECT_EQ(memo.decode_count(), 2);
    // Forty more sizes, from 60 to 99, overfill the budget, and bytes() must still stay within it.
    for (int i = 0; i < 40; ++i)
        memo.picture(path, QSize(60 + i, 60 + i));
    EXPECT_LE(memo.bytes(), 200 * 1024);
}

TEST_F(ResultsGrid, SelectedCellTextIsRedButTheFavouriteInvitationStaysBlue)
{
    add_result({1, "P1", "first", 10, 1, "淘宝网", "点击收藏"});
    add_result({2, "P2", "second", 20, 1, "淘宝网", "已收藏"});
    reopen_results();
    show_window();
    // The favourite-state column is the one whose selected text is checked.
    const int check = results_model->column_of(field::favourite_state);
    // Selected without a click, which would add the favourite.
    auto select = [&](int row) {
        results_grid->selectionModel()->setCurrentIndex(results_model->index(row, check),
                                                     QItemSelectionModel::ClearAndSelect);
    };

    // Offer 1 shows the invitation, which stays blue and never turns red when selected.
    select(row_of(1));
    QImage shot = results_grid->grab().toImage();
    QRect cell = cell_rect(*results_grid, row_of(1), check);
    EXPECT_TRUE(any_pixel(shot, cell, bluish));
    EXPECT_FALSE(any_pixel(shot, cell, reddish));

    // Offer 2 shows a plain state, which turns red when selected.
    select(row_of(2));
    shot = results_grid->grab().toImage();
    cell = cell_rect(*results_grid, row_of(2), check);
    EXPECT_TRUE(any_pixel(shot, cell, reddish));
    // The price of the same row, not selected, is black.
    const QRect price = cell_rect(*results_grid, row_of(2), results_model->column_of(field::price));
    // The price cell in the same row is not selected, so it has dark text and no red.
    EXPECT_FALSE(any_pixel(shot, price, reddish));
    EXPECT_TRUE(any_pixel(shot, price, [](QColor c) { return c.lightness() < 80; }));
}

TEST_F(ResultsGrid, PaintedTextsAreCutAtTheCellEdgeNotWrapped)
{
    // The long values make the painted popularity text wider than the 40-pixel column set below.
    add_result({1, "P1", "a", QStringLiteral("123456789.25"), QStringLiteral("12345678901"), "淘宝网"});
    reopen_results();
    const int rc = results_model->column_of(field::popularity);
    results_grid->setColumnWidth(rc, 40);
    show_window();
    const QImage shot = results_grid->grab().toImage();
    const QRect cell = cell_rect(*results_grid, 0, rc);
    auto dark = [](QColor c) { return c.lightness() < 120; };
    // One line at top + 32; nothing below it, so nothing was wrapped.
    EXPECT_TRUE(any_pixel(shot, QRect(cell.left(), cell.top() + 32, cell.width(), 18), dark));
    // No dark pixel appears from 52 pixels down, and none in the top 28 rows, so the text was cut
    // off and not wrapped.
    EXPECT_FALSE(any_pixel(shot, QRect(cell.left(), cell.top() + 52, cell.width() - 1, cell.height() - 53), dark));
    EXPECT_FALSE(any_pixel(shot, QRect(cell.left() + 1, cell.top() + 1, cell.width() - 2, 28), dark));
}

TEST_F(ResultsGrid, EmptyResultDrawsOnlyTheTitleRow)
{
    // With no rows, only the title row is drawn.
    show_window();
    EXPECT_EQ(results_model->rowCount(), 0);
    const QImage shot = results_grid->grab().toImage();
    // The title row's colour.
    EXPECT_EQ(shot.pixelColor(5, 10), QColor(0xA6, 0xCA, 0xF0));
    // Below the title row, the area is not painted with the odd row colour.
    EXPECT_NE(shot.pixelColor(5, 40), QColor(0xF1, 0xFE, 0xFA));
}

TEST_F(ResultsGrid, PictureOfTheGrid)
{
    index_word = "手机";
    // Five offers with long names across five merchants make a sample picture of the grid.
    const char* names[] = {"华为 Mate 60 Pro 12GB+512GB 雅丹黑 卫星通话", "小米14 徕卡光学镜头 16GB+1TB 白色",
                           "Apple iPhone 15 Pro Max 256GB 原色钛金属", "荣耀Magic6 至臻版 5000mAh 青海湖电池",
                           "OPPO Find X7 Ultra 双潜望四主摄"};
    const char* shops[] = {"淘宝网", "京东商城", "天猫商城", "1号店", "苏宁易购"};
    const QColor colours[] = {QColor(200, 60, 60), QColor(60, 160, 60), QColor(60, 60, 200), QColor(200, 160, 40),
                              QColor(120, 60, 160)};
    // Offer 3 (i == 3) gets an index entry but no file, so it shows the placeholder. Prices use
    // QString::number, so i = 1 gives "2999.5". Favourite states alternate with i.
    for (int i = 0; i < 5; ++i) {
        const QString product_code = QStringLiteral("PIC%1").arg(i);
        if (i != 3)
            write_file(thumb_file(product_code), make_jpeg(160, 160, colours[i]));
        add_index(product_code);
        add_result({i + 1, product_code, QString::fromUtf8(names[i]), QString::number(1999 + i * 1000.5), 1523 + i * 37,
                    QString::fromUtf8(shops[i]), i % 2 ? "已收藏" : "点击收藏"});
    }
    reopen_results();
    results_model->set_column_colours();
    // Column 4 is price, and it shows the descending marker without sorting.
    results_grid->set_marker(4, DataGrid::Marker::Descending);
    show_window();
    // Clicking gives the picture a selected cell.
    click_cell(*results_grid, 1, 1);
    const QImage shot = results_grid->grab().toImage();
    // The picture is always saved in the test's work directory. It is also saved to
    // HHBJ_GRID_PICTURE's path when that macro is defined.
    EXPECT_TRUE(shot.save(dir.file("grid.png")));
#ifdef HHBJ_GRID_PICTURE
    QDir().mkpath(QFileInfo(QStringLiteral(HHBJ_GRID_PICTURE)).path());
    EXPECT_TRUE(shot.save(QStringLiteral(HHBJ_GRID_PICTURE)));
#endif
    EXPECT_EQ(shot.pixelColor(3, 3), QColor(0xA6, 0xCA, 0xF0));
}

// Filtered results

TEST_F(ResultsGrid, FilteredResultsAndCounts)
{
    add_result({1, "A", "a", 50, 1, "淘宝网"});
    add_result({2, "B", "b", 40, 1, "天猫商城"});
    add_result({3, "C", "c", 30, 1, "京东商城"});
    add_result({4, "D", "d", 20, 1, "1号店"});
    add_result({5, "E", "e", 10, 1, "凡客诚品"});
    reopen_results();
    // std::nullopt means no filter, and an empty list means no merchant at all. The seven-merchant
    // list names some merchants with no rows, so only 4 of the 5 offers match.
    const struct {
        const char* name;
        std::optional<QStringList> merchants;
        int rows;
    } cases[] = {
        {"all", std::nullopt, 5},
        {"taobao and jd", QStringList{"淘宝网", "京东商城"}, 2},
        {"only 1hd", QStringList{"1号店"}, 1},
        {"seven merchants", QStringList{"淘宝网", "天猫商城", "京东商城", "亚马逊", "当当网", "苏宁易购", "1号店"}, 4},
        {"nothing", QStringList{}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results_shown->filter(c.merchants, ui);
        EXPECT_EQ(results_model->rowCount(), c.rows);
        // Each filter reports its row count as a status, including 0.
        EXPECT_EQ(ui.statuses().last(), QStringLiteral("本次筛选结果有: %1 条记录").arg(c.rows));
    }
    // The rows come in ascending price order.
    results_shown->filter(std::nullopt, ui);
    // An unfiltered result comes back in ascending price order, whatever order the rows were added
    // in.
    EXPECT_EQ(result_column(field::price), QStringList({"10", "20", "30", "40", "50"}));
}

TEST_F(ResultsGrid, FilterOnAnEmptyTable)
{
    // On an empty table, no filter, a one-merchant filter and an empty list each report a count of
    // 0.
    for (const std::optional<QStringList>& merchants :
         {std::optional<QStringList>(), std::optional<QStringList>(QStringList{"淘宝网"}),
          std::optional<QStringList>(QStringList{})}) {
        results_shown->filter(merchants, ui);
        EXPECT_EQ(ui.statuses().last(), QStringLiteral("本次筛选结果有: 0 条记录"));
    }
}

TEST_F(ResultsGrid, AFailedFilterLeavesTheRowsShownAndTellsNoCount)
{
    add_result({1, "A", "a", 50, 1, "淘宝网"});
    reopen_results();
    // Renaming the results table makes the filter's query fail.
    db->exec(QStringLiteral("alter table %1 rename to gone").arg(field::name));
    // The failure is thrown, the rows already shown stay, and no count is reported.
    EXPECT_THROW(results_shown->filter(std::nullopt, ui), std::exception);
    EXPECT_EQ(results_model->rowCount(), 1);
    EXPECT_TRUE(ui.statuses().isEmpty());
}

// Sorting titles

class SortingTitles : public ResultsGrid {
protected:
    // Prices 30, 10, 20 and popularities 100, 300, 200 give each sort its own order. Price and
    // popularity are columns 4 and 5 of the designed columns.
    void SetUp() override
    {
        add_result({1, "A", "a", 30, 100, "淘宝网"});
        add_result({2, "B", "b", 10, 300, "淘宝网"});
        add_result({3, "C", "c", 20, 200, "淘宝网"});
        reopen_results();
        show_window();
    }
    static constexpr int kPrice = 4;
    static constexpr int kPopularity = 5;
};

TEST_F(SortingTitles, ThreeClicksOnPriceThenPopularity)
{
    using M = DataGrid::Marker;
    // title_clicked carries the column and the marker it had before the click.
    QSignalSpy clicks(results_grid, &DataGrid::title_clicked);
    const struct {
        int column;
        QStringList prices;        // empty: not checked
        QStringList popularities;  // empty: not checked
        M price;
        M popularity;
        M before;
    } steps[] = {
        {kPrice, {"30", "20", "10"}, {}, M::Descending, M::None, M::None},
        {kPrice, {"10", "20", "30"}, {}, M::Ascending, M::None, M::Descending},
        {kPrice, {"30", "20", "10"}, {}, M::Descending, M::None, M::Ascending},
        {kPopularity, {}, {"300", "200", "100"}, M::None, M::Descending, M::None},
        {kPopularity, {}, {"100", "200", "300"}, M::None, M::Ascending, M::Descending},
    };
    for (const auto& s : steps) {
        click_title(*results_grid, s.column);
        if (!s.prices.isEmpty()) {
            EXPECT_EQ(result_column(field::price), s.prices);
        }
        if (!s.popularities.isEmpty()) {
            EXPECT_EQ(result_column(field::popularity), s.popularities);
        }
        EXPECT_EQ(results_grid->marker(kPrice), s.price);
        EXPECT_EQ(results_grid->marker(kPopularity), s.popularity);
        ASSERT_FALSE(clicks.isEmpty());
        EXPECT_EQ(clicks.last().at(0).toInt(), s.column);
        EXPECT_EQ(clicks.last().at(1).value<M>(), s.before);
    }
    // Sorting by title sets no status text.
    EXPECT_TRUE(ui.statuses().isEmpty());
}

TEST_F(SortingTitles, CtrlClickOnAscendingClearsTheMarkerAndSortsDescending)
{
    using M = DataGrid::Marker;
    // Two clicks leave price ascending.
    click_title(*results_grid, kPrice);
    click_title(*results_grid, kPrice);
    ASSERT_EQ(results_grid->marker(kPrice), M::Ascending);
    // A Ctrl-click on an ascending title clears the marker and sorts descending.
    click_title(*results_grid, kPrice, Qt::ControlModifier);
    EXPECT_EQ(results_grid->marker(kPrice), M::None);
    EXPECT_EQ(result_column(field::price), QStringList({"30", "20", "10"}));
    // From no marker, a plain click starts descending again.
    click_title(*results_grid, kPrice);
    EXPECT_EQ(results_grid->marker(kPrice), M::Descending);
    EXPECT_EQ(result_column(field::price), QStringList({"30", "20", "10"}));
}

TEST_F(SortingTitles, OtherTitlesHaveNoButtonAndTitleClicksKeepTheCurrentCell)
{
    QSignalSpy clicks(results_grid, &DataGrid::title_clicked);
    // The current cell is set by a real click, so the checks below can see whether the titles
    // disturb it.
    click_cell(*results_grid, 1, 3);
    const QModelIndex current = results_grid->currentIndex();
    // None of these titles is a button: clicking them emits nothing, does not sort and leaves the
    // current cell alone.
    for (int c : {0, 1, 2, 3, 6, 7, 8, 9})
        click_title(*results_grid, c);
    EXPECT_TRUE(clicks.isEmpty());
    EXPECT_EQ(result_column(field::price), QStringList({"10", "20", "30"}));
    EXPECT_EQ(results_grid->currentIndex(), current);
    click_title(*results_grid, kPrice);
    // A price title click leaves exactly one selected cell.
    EXPECT_EQ(results_grid->selectionModel()->selectedIndexes().size(), 1);
}

TEST_F(SortingTitles, ReopeningLosesTheSortButKeepsTheMarker)
{
    using M = DataGrid::Marker;
    click_title(*results_grid, kPopularity);
    EXPECT_EQ(result_column(field::popularity), QStringList({"300", "200", "100"}));
    // A filter reloads the rows in ascending price order and drops the popularity sort, but the
    // popularity marker stays descending.
    results_shown->filter(QStringList{"淘宝网"}, ui);
    EXPECT_EQ(result_column(field::price), QStringList({"10", "20", "30"}));
    EXPECT_EQ(results_grid->marker(kPopularity), M::Descending);
    // The next popularity click goes on from the marker and sorts ascending.
    click_title(*results_grid, kPopularity);
    EXPECT_EQ(result_column(field::popularity), QStringList({"100", "200", "300"}));
    EXPECT_EQ(results_grid->marker(kPopularity), M::Ascending);
}

TEST_F(SortingTitles, CellClickMakesTheRowCurrentFirst)
{
    QStringList seen;
    // Records each click's row and field together with the grid's current row at the moment the
    // signal arrives.
    QObject::connect(results_grid, &DataGrid::cell_clicked, [&](int row, const QString& clicked_field) {
        seen << QStringLiteral("%1:%2:%3").arg(row).arg(clicked_field).arg(results_grid->currentIndex().row());
    });
    click_cell(*results_grid, 2, 1);
    click_cell(*results_grid, 0, 6);
    // The current row already equals the clicked row when cell_clicked is emitted.
    EXPECT_EQ(seen, QStringList({QStringLiteral("2:%1:2").arg(field::product_name),
                                 QStringLiteral("0:%1:0").arg(field::merchant)}));
    // A sort shows the top of the new order with its first row current.
    click_cell(*results_grid, 2, 1);
    // A title sort makes row 0 current.
    click_title(*results_grid, kPrice);
    EXPECT_EQ(results_grid->currentIndex().row(), 0);
}

} // namespace
