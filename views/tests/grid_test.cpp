// The results grid: its look, what each cell paints, the merchant filter and the sorting titles.
#include "views_fixture.h"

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

const QString kLoading = QStringLiteral("加载中…");

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Whether any pixel inside the rectangle matches.
bool any_pixel(const QImage& image, const QRect& rect, const std::function<bool(QColor)>& match)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (match(image.pixelColor(x, y)))
                return true;
    return false;
}

bool reddish(QColor c) { return c.red() > 170 && c.green() < 90 && c.blue() < 90; }
bool bluish(QColor c) { return c.blue() > 170 && c.red() < 90 && c.green() < 90; }

QRect cell_rect(const DataGrid& grid, int row, int column)
{
    const QRect r = grid.visualRect(grid.model()->index(row, column));
    return QRect(grid.viewport()->mapTo(&grid, r.topLeft()), r.size());
}

class ResultsGrid : public ViewsTest {
protected:
    QVariant role(qint64 bh, const char* field, int role_id) const
    {
        const int row = row_of(bh);
        const int column = DataSource1->column_of(QString::fromUtf8(field));
        return DataSource1->index(row, column).data(role_id);
    }
};

TEST_F(ResultsGrid, DesignedColumnsAndLook)
{
    const struct {
        const char* field;
        const char* title;
        const char* hint;
        int width;
        bool button;
    } columns[] = {
        {"bz1", "图片", "点击下面的小图片可以浏览大图片", 70, false},
        {"cpmc", "商品名称", "点击下面的商品名称可以进入各大电商页面", 300, false},
        {"bz2", "精准", "点击精准比价可以获取更详细的比价信息", 80, false},
        {"hdxx", "优惠", "", 150, false},
        {"jg", "价格", "点击此处列表按价格排序", 80, true},
        {"rc", "人气", "点击此处列表按人气排序", 80, true},
        {"sjlx", "商家", "", 80, false},
        {"zpbz", "正品", "", 50, false},
        {"pjjb", "推荐等级", "", 90, false},
        {"check", "收藏", "", 70, false},
    };
    ASSERT_EQ(DataSource1->columnCount(), 10);
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(DBGridEh1->field_of(c), QString::fromUtf8(columns[c].field));
        EXPECT_EQ(DataSource1->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QString::fromUtf8(columns[c].title));
        EXPECT_EQ(DataSource1->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString(),
                  QString::fromUtf8(columns[c].hint));
        EXPECT_EQ(DBGridEh1->columnWidth(c), columns[c].width) << c;
        EXPECT_EQ(DataSource1->headerData(c, Qt::Horizontal, TitleButtonRole).toBool(), columns[c].button) << c;
    }
    EXPECT_FALSE(DBGridEh1->verticalHeader()->isVisible());
    EXPECT_EQ(DBGridEh1->verticalHeader()->defaultSectionSize(), 70);
    EXPECT_EQ(DBGridEh2->verticalHeader()->defaultSectionSize(), 77);
    EXPECT_EQ(DBGridEh1->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(DBGridEh1->selectionBehavior(), QAbstractItemView::SelectItems);
    EXPECT_FALSE(DBGridEh1->isSortingEnabled());
    show_window();
    EXPECT_EQ(DBGridEh1->horizontalHeader()->height(), 22);
    EXPECT_EQ(DBGridEh1->font().pixelSize(), 15);
    EXPECT_EQ(DBGridEh1->horizontalHeader()->font().pixelSize(), 16);
    EXPECT_TRUE(DBGridEh1->horizontalHeader()->font().bold());

    // Widths survive the rows being replaced.
    DBGridEh1->setColumnWidth(1, 265);
    add_result({1, "P1", "a", 5, 1, "淘宝网"});
    reopen_results();
    EXPECT_EQ(DBGridEh1->columnWidth(1), 265);
}

TEST_F(ResultsGrid, DrawingCases)
{
    add_result({1, "P1", "Taobao product", 199, 1523, "淘宝网", "点击收藏"});
    add_result({2, "P2", "Yihaodian product", 199.5, 1523, "1号店", "已收藏"});
    add_result({3, "P3", "Other shop product", QVariant(), 1523, "凡客诚品", "其他"});
    add_result({4, "", "No code", 300, 7, "淘宝网", "点击收藏"});
    add_result({5, "P5", "Tmall product", QStringLiteral("199.00"), QVariant(), "天猫商城", ""});
    reopen_results();

    const struct {
        qint64 bh;
        const char* field;
        QVariant painted;   // null: the standard drawing stays
        int offset;
        QColor colour;      // invalid: the current text colour
    } cases[] = {
        {1, "jg", QStringLiteral("￥199.00"), 10, {}},
        {2, "jg", QStringLiteral("￥199.5"), 10, {}},
        {5, "jg", QStringLiteral("￥199.00"), 10, {}},   // stored as a number: 199
        {3, "jg", QVariant(), 0, {}},                     // empty price
        {1, "rc", QStringLiteral("销量1523笔"), 10, {}},
        {2, "rc", QStringLiteral("评论1523条"), 10, {}},
        {3, "rc", QVariant(), 0, {}},                     // another merchant: the bare number
        {5, "rc", QVariant(), 0, {}},                     // empty count
        {1, "check", QStringLiteral("点击收藏"), 5, QColor(0, 0, 255)},
        {2, "check", QStringLiteral("已收藏"), 5, {}},
        {3, "check", QVariant(), 0, {}},
        {4, "jg", QVariant(), 0, {}},                     // empty cph: standard drawing everywhere
        {4, "rc", QVariant(), 0, {}},
        {4, "check", QVariant(), 0, {}},
        {1, "cpmc", QVariant(), 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bh) + " " + c.field);
        const QVariant painted = role(c.bh, c.field, PaintedTextRole);
        ASSERT_EQ(painted.isValid(), c.painted.isValid());
        if (!painted.isValid())
            continue;
        EXPECT_EQ(painted.toString(), c.painted.toString());
        EXPECT_EQ(role(c.bh, c.field, PaintedOffsetRole).toInt(), c.offset);
        EXPECT_EQ(role(c.bh, c.field, PaintedColourRole).value<QColor>(), c.colour);
    }
    // The standard drawing of a row without code shows the raw values, centred.
    EXPECT_EQ(role(4, "jg", Qt::DisplayRole).toString(), "300");
    EXPECT_EQ(role(4, "rc", Qt::DisplayRole).toString(), "7");
    EXPECT_EQ(role(3, "rc", Qt::DisplayRole).toString(), "1523");
    EXPECT_EQ(Qt::Alignment(role(3, "rc", Qt::TextAlignmentRole).toInt()), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(role(1, "bz1", Qt::DisplayRole).toString(), kLoading);
}

TEST_F(ResultsGrid, RowColoursFollowTheRecordNumber)
{
    add_result({1, "P1", "a", 10, 1, "淘宝网"});
    add_result({2, "P2", "b", 20, 1, "京东商城"});
    add_result({3, "P3", "c", 30, 1, "当当网"});
    reopen_results();
    const QColor odd(0xF1, 0xFE, 0xFA), even(0xF1, 0xF3, 0xFE);
    for (int column : {0, 4, 9}) {
        EXPECT_EQ(DataSource1->index(0, column).data(Qt::BackgroundRole).value<QColor>(), odd);
        EXPECT_EQ(DataSource1->index(1, column).data(Qt::BackgroundRole).value<QColor>(), even);
        EXPECT_EQ(DataSource1->index(2, column).data(Qt::BackgroundRole).value<QColor>(), odd);
    }
    // A filter that keeps the second and third rows recolours them.
    get_cxnr(*ADOQuery2, {false, false, false, true, false, true, false, false}, ui);
    ASSERT_EQ(ADOQuery2->record_count(), 2);
    EXPECT_EQ(role(2, "cpmc", Qt::BackgroundRole).value<QColor>(), odd);
    EXPECT_EQ(role(3, "cpmc", Qt::BackgroundRole).value<QColor>(), even);
}

TEST_F(ResultsGrid, ColumnColoursAfterASearch)
{
    add_result({1, "P1", "a", 10, 1, "淘宝网"});
    reopen_results();
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(DataSource1->index(0, c).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    DataSource1->set_column_colours();
    for (int c = 0; c < 10; ++c) {
        QColor expected(Qt::black);
        if (c == 1 || c == 2)
            expected = QColor(0, 0, 255);
        else if (c == 8)
            expected = QColor(0x80, 0x00, 0x40);
        EXPECT_EQ(DataSource1->index(0, c).data(Qt::ForegroundRole).value<QColor>(), expected) << c;
    }
}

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
    EXPECT_EQ(role(1, "bz1", ThumbPathRole).toString(), thumb_file("IDX"));
    EXPECT_FALSE(role(2, "bz1", ThumbPathRole).isValid());
    EXPECT_FALSE(role(3, "bz1", ThumbPathRole).isValid());
    EXPECT_FALSE(role(4, "bz1", ThumbPathRole).isValid());

    // Entries appended while a page is read count at once.
    QSignalSpy changed(DataSource1, &QAbstractItemModel::dataChanged);
    add_index("NOIDX");
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(role(2, "bz1", ThumbPathRole).toString(), thumb_file("NOIDX"));
    // A file that a fetcher writes later shows at the next paint.
    write_file(thumb_file("NOFILE"), make_jpeg(50, 50, Qt::green));
    EXPECT_EQ(role(3, "bz1", ThumbPathRole).toString(), thumb_file("NOFILE"));

    // The picture is stretched over the whole cell.
    show_window();
    const QImage shot = DBGridEh1->grab().toImage();
    const QRect cell = cell_rect(*DBGridEh1, row_of(1), 0);
    for (QPoint p : {cell.topLeft() + QPoint(1, 1), cell.center(), cell.bottomRight() - QPoint(2, 2)})
        EXPECT_TRUE(reddish(shot.pixelColor(p))) << p.x() << "," << p.y();
}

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
    PictureMemo& memo = DBGridEh1->picture_memo();
    DBGridEh1->grab();
    EXPECT_TRUE(memo.failed(thumb_file("BROKEN")));
    EXPECT_TRUE(memo.failed(thumb_file("EMPTY")));
    const int decodes = memo.decode_count();
    EXPECT_EQ(decodes, 2);
    DBGridEh1->grab();
    DBGridEh1->viewport()->repaint();
    EXPECT_EQ(memo.decode_count(), decodes);
    // The placeholder text stays on the row colour.
    const QImage shot = DBGridEh1->grab().toImage();
    const QRect cell = cell_rect(*DBGridEh1, row_of(1), 0);
    EXPECT_TRUE(any_pixel(shot, cell, [](QColor c) { return c.lightness() < 100; }));
    EXPECT_EQ(shot.pixelColor(cell.topLeft() + QPoint(2, 2)), QColor(0xF1, 0xFE, 0xFA));
}

TEST(PictureMemoTest, MissingFilesAreNotRememberedAndTheMemoIsBounded)
{
    TempWorkDir dir;
    PictureMemo memo(200 * 1024);
    const QString path = dir.file("late.jpg");
    EXPECT_TRUE(memo.picture(path, QSize(70, 70)).isNull());
    EXPECT_FALSE(memo.failed(path));
    write_file(path, make_jpeg(400, 400, Qt::blue));
    const QImage picture = memo.picture(path, QSize(70, 70));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(70, 70));
    EXPECT_EQ(memo.decode_count(), 1);
    memo.picture(path, QSize(70, 70));
    EXPECT_EQ(memo.decode_count(), 1);
    // Another cell size is another picture.
    EXPECT_EQ(memo.picture(path, QSize(77, 77)).size(), QSize(77, 77));
    EXPECT_EQ(memo.decode_count(), 2);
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
    const int check = DataSource1->column_of("check");
    // Selected without a click, which would add the favourite.
    auto select = [&](int row) {
        DBGridEh1->selectionModel()->setCurrentIndex(DataSource1->index(row, check),
                                                     QItemSelectionModel::ClearAndSelect);
    };

    select(row_of(1));
    QImage shot = DBGridEh1->grab().toImage();
    QRect cell = cell_rect(*DBGridEh1, row_of(1), check);
    EXPECT_TRUE(any_pixel(shot, cell, bluish));
    EXPECT_FALSE(any_pixel(shot, cell, reddish));

    select(row_of(2));
    shot = DBGridEh1->grab().toImage();
    cell = cell_rect(*DBGridEh1, row_of(2), check);
    EXPECT_TRUE(any_pixel(shot, cell, reddish));
    // The price of the same row, not selected, is black.
    const QRect price = cell_rect(*DBGridEh1, row_of(2), DataSource1->column_of("jg"));
    EXPECT_FALSE(any_pixel(shot, price, reddish));
    EXPECT_TRUE(any_pixel(shot, price, [](QColor c) { return c.lightness() < 80; }));
}

TEST_F(ResultsGrid, PaintedTextsAreCutAtTheCellEdgeNotWrapped)
{
    add_result({1, "P1", "a", QStringLiteral("123456789.25"), QStringLiteral("12345678901"), "淘宝网"});
    reopen_results();
    const int rc = DataSource1->column_of("rc");
    DBGridEh1->setColumnWidth(rc, 40);
    show_window();
    const QImage shot = DBGridEh1->grab().toImage();
    const QRect cell = cell_rect(*DBGridEh1, 0, rc);
    auto dark = [](QColor c) { return c.lightness() < 120; };
    // One line at top + 32; nothing below it, so nothing was wrapped.
    EXPECT_TRUE(any_pixel(shot, QRect(cell.left(), cell.top() + 32, cell.width(), 18), dark));
    EXPECT_FALSE(any_pixel(shot, QRect(cell.left(), cell.top() + 52, cell.width() - 1, cell.height() - 53), dark));
    EXPECT_FALSE(any_pixel(shot, QRect(cell.left() + 1, cell.top() + 1, cell.width() - 2, 28), dark));
}

TEST_F(ResultsGrid, EmptyResultDrawsOnlyTheTitleRow)
{
    show_window();
    EXPECT_EQ(DataSource1->rowCount(), 0);
    const QImage shot = DBGridEh1->grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 10), QColor(0xA6, 0xCA, 0xF0));
    EXPECT_NE(shot.pixelColor(5, 40), QColor(0xF1, 0xFE, 0xFA));
}

TEST_F(ResultsGrid, PictureOfTheGrid)
{
    session.search_word = "手机";
    const char* names[] = {"华为 Mate 60 Pro 12GB+512GB 雅丹黑 卫星通话", "小米14 徕卡光学镜头 16GB+1TB 白色",
                           "Apple iPhone 15 Pro Max 256GB 原色钛金属", "荣耀Magic6 至臻版 5000mAh 青海湖电池",
                           "OPPO Find X7 Ultra 双潜望四主摄"};
    const char* shops[] = {"淘宝网", "京东商城", "天猫商城", "1号店", "苏宁易购"};
    const QColor colours[] = {QColor(200, 60, 60), QColor(60, 160, 60), QColor(60, 60, 200), QColor(200, 160, 40),
                              QColor(120, 60, 160)};
    for (int i = 0; i < 5; ++i) {
        const QString cph = QStringLiteral("PIC%1").arg(i);
        if (i != 3)
            write_file(thumb_file(cph), make_jpeg(160, 160, colours[i]));
        add_index(cph);
        add_result({i + 1, cph, QString::fromUtf8(names[i]), QString::number(1999 + i * 1000.5), 1523 + i * 37,
                    QString::fromUtf8(shops[i]), i % 2 ? "已收藏" : "点击收藏"});
    }
    reopen_results();
    DataSource1->set_column_colours();
    DBGridEh1->set_marker(4, DataGrid::Marker::Descending);
    show_window();
    click_cell(*DBGridEh1, 1, 1);
    const QImage shot = DBGridEh1->grab().toImage();
    EXPECT_TRUE(shot.save(dir.file("grid.png")));
#ifdef HHBJ_GRID_PICTURE
    QDir().mkpath(QFileInfo(QStringLiteral(HHBJ_GRID_PICTURE)).path());
    EXPECT_TRUE(shot.save(QStringLiteral(HHBJ_GRID_PICTURE)));
#endif
    EXPECT_EQ(shot.pixelColor(3, 3), QColor(0xA6, 0xCA, 0xF0));
}

// Merchant filter

TEST_F(ResultsGrid, FilterStatementsAndCounts)
{
    add_result({1, "A", "a", 50, 1, "淘宝网"});
    add_result({2, "B", "b", 40, 1, "天猫商城"});
    add_result({3, "C", "c", 30, 1, "京东商城"});
    add_result({4, "D", "d", 20, 1, "1号店"});
    add_result({5, "E", "e", 10, 1, "凡客诚品"});
    reopen_results();
    using B = std::array<bool, 8>;
    const struct {
        const char* name;
        B boxes;
        QString sql;
        int rows;
    } cases[] = {
        {"all", {true, true, true, true, true, true, true, true}, "select * from cxnr order by jg", 5},
        {"all with merchants off", {true, false, false, false, false, false, false, false},
         "select * from cxnr order by jg", 5},
        {"taobao and jd", {false, true, false, true, false, false, false, false},
         QStringLiteral("select * from cxnr where sjlx=\"淘宝网\"  or sjlx=\"京东商城\"  order by jg"), 2},
        {"only 1hd", {false, false, false, false, false, false, false, true},
         QStringLiteral("select * from cxnr where sjlx=\"1号店\"  order by jg"), 1},
        {"seven merchants without all", {false, true, true, true, true, true, true, true},
         QStringLiteral("select * from cxnr where sjlx=\"淘宝网\"  or sjlx=\"天猫商城\"  or sjlx=\"京东商城\"  or "
                        "sjlx=\"亚马逊\"  or sjlx=\"当当网\"  or sjlx=\"苏宁易购\"  or sjlx=\"1号店\"  order by jg"),
         4},
        {"nothing", {false, false, false, false, false, false, false, false},
         QStringLiteral("select * from cxnr where sjlx=\"全部\" order by jg"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        get_cxnr(*ADOQuery2, c.boxes, ui);
        EXPECT_EQ(ADOQuery2->sql(), c.sql);
        EXPECT_EQ(ADOQuery2->record_count(), c.rows);
        EXPECT_EQ(DataSource1->rowCount(), c.rows);
        EXPECT_EQ(ui.statuses().last(), QStringLiteral("本次筛选结果有: %1 条记录").arg(c.rows));
        EXPECT_FALSE(ADOQuery2->controls_disabled());
    }
    // The rows come in ascending price order.
    get_cxnr(*ADOQuery2, {true, true, true, true, true, true, true, true}, ui);
    EXPECT_EQ(jg_order(), QStringList({"10", "20", "30", "40", "50"}));
}

TEST_F(ResultsGrid, FilterOnAnEmptyTable)
{
    for (const auto& boxes : {std::array<bool, 8>{true, true, true, true, true, true, true, true},
                              std::array<bool, 8>{false, true, false, false, false, false, false, false},
                              std::array<bool, 8>{}}) {
        get_cxnr(*ADOQuery2, boxes, ui);
        EXPECT_EQ(ui.statuses().last(), QStringLiteral("本次筛选结果有: 0 条记录"));
    }
}

TEST_F(ResultsGrid, AFailedReopenLeavesRedrawingOn)
{
    add_result({1, "A", "a", 50, 1, "淘宝网"});
    reopen_results();
    db->exec("alter table cxnr rename to cxnr_gone");
    EXPECT_THROW(get_cxnr(*ADOQuery2, {true, true, true, true, true, true, true, true}, ui), std::exception);
    EXPECT_FALSE(ADOQuery2->controls_disabled());
    EXPECT_EQ(DataSource1->rowCount(), 0);
    EXPECT_TRUE(ui.statuses().isEmpty());
}

// Sorting titles

class SortingTitles : public ResultsGrid {
protected:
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
    QSignalSpy clicks(DBGridEh1, &DataGrid::title_btn_click);
    const struct {
        int column;
        QStringList jg;
        QStringList rc;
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
        click_title(*DBGridEh1, s.column);
        if (!s.jg.isEmpty())
            EXPECT_EQ(jg_order(), s.jg);
        if (!s.rc.isEmpty())
            EXPECT_EQ(rc_order(), s.rc);
        EXPECT_EQ(DBGridEh1->marker(kPrice), s.price);
        EXPECT_EQ(DBGridEh1->marker(kPopularity), s.popularity);
        ASSERT_FALSE(clicks.isEmpty());
        EXPECT_EQ(clicks.last().at(0).toInt(), s.column);
        EXPECT_EQ(clicks.last().at(1).value<M>(), s.before);
    }
    EXPECT_EQ(ADOQuery2->sql(), "select * from cxnr order by jg");
    EXPECT_TRUE(ui.statuses().isEmpty());
}

TEST_F(SortingTitles, CtrlClickOnAscendingClearsTheMarkerAndSortsDescending)
{
    using M = DataGrid::Marker;
    click_title(*DBGridEh1, kPrice);
    click_title(*DBGridEh1, kPrice);
    ASSERT_EQ(DBGridEh1->marker(kPrice), M::Ascending);
    click_title(*DBGridEh1, kPrice, Qt::ControlModifier);
    EXPECT_EQ(DBGridEh1->marker(kPrice), M::None);
    EXPECT_EQ(jg_order(), QStringList({"30", "20", "10"}));
    click_title(*DBGridEh1, kPrice);
    EXPECT_EQ(DBGridEh1->marker(kPrice), M::Descending);
    EXPECT_EQ(jg_order(), QStringList({"30", "20", "10"}));
}

TEST_F(SortingTitles, OtherTitlesHaveNoButtonAndTitleClicksKeepTheCurrentCell)
{
    QSignalSpy clicks(DBGridEh1, &DataGrid::title_btn_click);
    click_cell(*DBGridEh1, 1, 3);
    const QModelIndex current = DBGridEh1->currentIndex();
    for (int c : {0, 1, 2, 3, 6, 7, 8, 9})
        click_title(*DBGridEh1, c);
    EXPECT_TRUE(clicks.isEmpty());
    EXPECT_EQ(jg_order(), QStringList({"10", "20", "30"}));
    EXPECT_EQ(DBGridEh1->currentIndex(), current);
    click_title(*DBGridEh1, kPrice);
    EXPECT_EQ(DBGridEh1->selectionModel()->selectedIndexes().size(), 1);
}

TEST_F(SortingTitles, ReopeningLosesTheSortButKeepsTheMarker)
{
    using M = DataGrid::Marker;
    click_title(*DBGridEh1, kPopularity);
    EXPECT_EQ(rc_order(), QStringList({"300", "200", "100"}));
    get_cxnr(*ADOQuery2, {false, true, false, false, false, false, false, false}, ui);
    EXPECT_EQ(jg_order(), QStringList({"10", "20", "30"}));
    EXPECT_EQ(DBGridEh1->marker(kPopularity), M::Descending);
    click_title(*DBGridEh1, kPopularity);
    EXPECT_EQ(rc_order(), QStringList({"100", "200", "300"}));
    EXPECT_EQ(DBGridEh1->marker(kPopularity), M::Ascending);
}

TEST_F(SortingTitles, CellClickMakesTheRowCurrentFirst)
{
    QStringList seen;
    QObject::connect(DBGridEh1, &DataGrid::cell_clicked, [&](int row, const QString& field) {
        seen << QStringLiteral("%1:%2:%3").arg(row).arg(field).arg(ADOQuery2->recno());
    });
    click_cell(*DBGridEh1, 2, 1);
    click_cell(*DBGridEh1, 0, 6);
    EXPECT_EQ(seen, QStringList({"2:cpmc:3", "0:sjlx:1"}));
    // The query's cursor moves the grid's current row too.
    ADOQuery2->move_to(2);
    EXPECT_EQ(DBGridEh1->currentIndex().row(), 1);
}

} // namespace
