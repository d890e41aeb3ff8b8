// The favourites grid: what its cells paint, its clicks and pointer moves.
#include "views_fixture.h"

#include "settings/service_address.h"
#include "views/grid_roles.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>

using namespace hh;
using namespace hh::testing;

namespace {

class FavouritesGrid : public ViewsTest {
protected:
    QVariant role(int row, const char* field, int role_id) const
    {
        return DataSource2->index(row, DataSource2->column_of(QString::fromUtf8(field))).data(role_id);
    }
    int column(const char* field) const { return DataSource2->column_of(QString::fromUtf8(field)); }
    void add(const QString& ufid, const QString& cph, const QVariant& scjg, const QVariant& gxjg,
             const QString& scsj, const QString& dtp = {})
    {
        add_favourite_row({{"ufid", ufid}, {"cph", cph}, {"cpmc", "name " + cph}, {"scjg", scjg}, {"gxjg", gxjg},
                           {"scsj", scsj}, {"cplj", "http://shop/" + cph}, {"dtp", dtp}, {"sjlx", "淘宝网"}});
    }
};

TEST_F(FavouritesGrid, DesignedColumns)
{
    const struct {
        const char* field;
        const char* title;
        const char* hint;
        int width;
    } columns[] = {
        {"bz1", "图片", "点击下面的小图片可以浏览大图片", 77},
        {"cpmc", "商品名称", "点击下面的商品名称可以进入各大电商页面", 300},
        {"jjcj", "精准", "点击精准比价可以获取更详细的比价信息", 80},
        {"scsj", "收藏时间", "", 150},
        {"scjg", "收藏价格", "", 80},
        {"gxjg", "更新价格", "", 80},
        {"sjlx", "商家", "", 80},
        {"bz2", "操作", "", 70},
    };
    ASSERT_EQ(DataSource2->columnCount(), 8);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(DBGridEh2->field_of(c), QString::fromUtf8(columns[c].field));
        EXPECT_EQ(DataSource2->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QString::fromUtf8(columns[c].title));
        EXPECT_EQ(DataSource2->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString(),
                  QString::fromUtf8(columns[c].hint));
        EXPECT_EQ(DBGridEh2->columnWidth(c), columns[c].width);
        EXPECT_FALSE(DataSource2->headerData(c, Qt::Horizontal, TitleButtonRole).toBool());
    }
}

TEST_F(FavouritesGrid, PricesAndTheirChange)
{
    const QColor red(255, 0, 0), green(0, 0x80, 0);
    const struct {
        QVariant scjg;
        QVariant gxjg;
        const char* stored;     // painted over scjg; "" none
        const char* current;    // painted over gxjg; "" none (the bare bold price stays)
        QColor colour;
    } cases[] = {
        {120, 100, "￥120.00", "￥100.00，降价￥20.00", green},
        {80, 100, "￥80.00", "￥100.00，涨价￥20.00", red},
        {89.5, 99.5, "￥89.5", "￥99.5，涨价￥10", red},
        {120.5, 100, "￥120.5", "￥100.00，降价￥20.5", green},
        {100, 100, "￥100.00", "", {}},
        {QVariant(), 100, "", "", {}},
        {QStringLiteral("abc"), 100, "￥abc.00", "", {}},
        {100, QStringLiteral("n/a"), "￥100.00", "", {}},
        {100, QVariant(), "￥100.00", "", {}},
    };
    int n = 0;
    for (const auto& c : cases)
        add(QString::number(++n), QStringLiteral("C%1").arg(n), c.scjg, c.gxjg, QStringLiteral("2024-01-%1").arg(n, 2, 10, QChar('0')));
    reopen_favourites();
    ASSERT_EQ(DataSource2->rowCount(), int(std::size(cases)));
    for (int r = 0; r < DataSource2->rowCount(); ++r) {
        const auto& c = cases[r];
        SCOPED_TRACE(r);
        EXPECT_EQ(role(r, "scjg", PaintedTextRole).toString(), QString::fromUtf8(c.stored));
        EXPECT_EQ(role(r, "gxjg", PaintedTextRole).toString(), QString::fromUtf8(c.current));
        EXPECT_EQ(role(r, "gxjg", PaintedColourRole).value<QColor>(), c.colour);
        if (*c.stored)
            EXPECT_EQ(role(r, "scjg", PaintedOffsetRole).toInt(), 10);
        for (int col = 0; col < 8; ++col)
            EXPECT_EQ(DataSource2->index(r, col).data(Qt::BackgroundRole).value<QColor>(), QColor(0xEE, 0xF7, 0xFF));
    }
    // Equal prices: the bare current price, bold and centred.
    EXPECT_EQ(role(4, "gxjg", Qt::DisplayRole).toString(), "100");
    EXPECT_TRUE(role(4, "gxjg", Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(Qt::Alignment(role(4, "gxjg", Qt::TextAlignmentRole).toInt()), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_FALSE(role(4, "scjg", Qt::FontRole).isValid());
    // Painting goes on over texts that are no prices.
    show_window();
    EXPECT_FALSE(DBGridEh2->grab().isNull());
}

TEST_F(FavouritesGrid, ThumbnailFromTheCacheWithoutAnIndex)
{
    {
        QFile f(thumb_file("F1"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(make_jpeg(100, 100, Qt::blue));
    }
    add("1", "F1", 10, 10, "a");
    add("2", "F2", 10, 10, "b");
    add("3", "", 10, 10, "c");
    reopen_favourites();
    EXPECT_EQ(role(0, "bz1", ThumbPathRole).toString(), thumb_file("F1"));
    EXPECT_FALSE(role(1, "bz1", ThumbPathRole).isValid());
    EXPECT_FALSE(role(2, "bz1", ThumbPathRole).isValid());
    EXPECT_TRUE(role(1, "bz1", Qt::DisplayRole).toString().isEmpty());
    DataSource2->set_column_colours();
    for (const char* f : {"cpmc", "jjcj", "bz2"})
        EXPECT_EQ(role(0, f, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255)) << f;
    EXPECT_EQ(role(0, "scsj", Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
}

TEST_F(FavouritesGrid, OpenAndCompare)
{
    add("1", "F1", 10, 10, "a");
    reopen_favourites();
    favourites->DBGridEh2CellClick(0, "cpmc");
    favourites->DBGridEh2CellClick(0, "jjcj");
    for (const char* inert : {"scsj", "scjg", "gxjg", "sjlx"})
        favourites->DBGridEh2CellClick(0, inert);
    EXPECT_EQ(browser.opened, QStringList({"http://shop/F1", address::comparison_page(service.host(), "name F1")}));
    EXPECT_TRUE(ui.questions().isEmpty());
}

TEST_F(FavouritesGrid, DeleteFlow)
{
    const struct {
        const char* name;
        QString ufid;
        bool answer;
        ViewMode view_mode;
        bool asked;
        bool deleted;
        QString status;
    } cases[] = {
        {"ok in favourites", "  77\t", true, ViewMode::Favourites, true, true, QStringLiteral("您收藏的商品共有: 1 条记录")},
        {"ok in price drops", "78", true, ViewMode::PriceDrops, true, true, QStringLiteral("您收藏的商品共有降价通知: 1 条记录")},
        {"cancel", "79", false, ViewMode::Favourites, true, false, QString()},
        {"empty ufid", "", true, ViewMode::Favourites, false, false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db->exec("delete from scnr");
        add(c.ufid, "F1", 10, 10, "2024-01-01");
        add("9", "F2", 10, 10, "2024-01-02");
        reopen_favourites();
        ui = RecordingUi();
        ui.answer = c.answer;
        session.view_mode = c.view_mode;
        const int hits = service.hits("/OpFav.aspx");
        show_window();
        click_cell(*DBGridEh2, 0, column("bz2"));
        EXPECT_EQ(ui.questions(), c.asked ? QStringList({QStringLiteral("确定删除当前选择的收藏商品吗？ ")}) : QStringList());
        EXPECT_EQ(ADOQuery3->record_count(), c.deleted ? 1 : 2);
        EXPECT_EQ(DataSource2->rowCount(), c.deleted ? 1 : 2);
        Query stored(*db, "select * from scnr");
        stored.open();
        EXPECT_EQ(stored.record_count(), c.deleted ? 1 : 2);
        EXPECT_EQ(ui.statuses(), c.status.isEmpty() ? QStringList() : QStringList({c.status}));
        if (c.deleted) {
            const QByteArray expected =
                address::delete_favourite(service.host(), "u1", "p1", c.ufid.trimmed());
            EXPECT_EQ(wbwebb->last_url(), expected);
            ASSERT_TRUE(wait_until([&] { return service.hits("/OpFav.aspx") == hits + 1; }));
        } else {
            EXPECT_EQ(service.hits("/OpFav.aspx"), hits);
        }
    }
}

TEST_F(FavouritesGrid, DeletingTheLastFavourite)
{
    add("5", "F1", 10, 10, "a");
    reopen_favourites();
    session.view_mode = ViewMode::Favourites;
    favourites->DBGridEh2CellClick(0, "bz2");
    EXPECT_EQ(DataSource2->rowCount(), 0);
    EXPECT_EQ(ui.statuses(), QStringList({QStringLiteral("您收藏的商品共有: 0 条记录")}));
    show_window();
    EXPECT_FALSE(DBGridEh2->grab().isNull());
}

TEST_F(FavouritesGrid, PreviewPlacementNearTheBottom)
{
    EXPECT_EQ(FavouritesActions::preview_top(500, 700), 330);
    EXPECT_EQ(FavouritesActions::preview_top(400, 700), 370);
    EXPECT_EQ(FavouritesActions::preview_top(401, 700), 330);
    EXPECT_EQ(FavouritesActions::preview_top(10, 700), -20);

    service.put_picture("fav.jpg", make_jpeg(300, 300, Qt::yellow));
    add("1", "F1", 10, 10, "a", "http://" + service.host() + "/pic/fav.jpg");
    add("2", "F2", 10, 10, "b", "");
    reopen_favourites();
    show_window();
    favourites->DBGridEh2CellClick(1, "bz1");
    EXPECT_FALSE(BigPanel->isVisible());
    favourites->DBGridEh2MouseMove(10, 650);
    favourites->DBGridEh2CellClick(0, "bz1");
    ASSERT_TRUE(BigPanel->isVisible());
    EXPECT_EQ(BigPanel->geometry(), QRect(83, 330, 350, 350));
    favourites->DBGridEh2MouseMove(10, 100);
    favourites->DBGridEh2CellClick(0, "bz1");
    EXPECT_EQ(BigPanel->y(), 70);
    EXPECT_EQ(service.hits("/pic/fav.jpg"), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FavouritesGrid, PointerShapes)
{
    add("1", "F1", 10, 10, "a");
    reopen_favourites();
    show_window();
    const QImage img(10, 10, QImage::Format_RGB32);
    for (int c = 1; c < 8; ++c) {
        BigPanel->show_at(img, 50);
        favourites->DBGridEh2MouseMove(cell_centre(*DBGridEh2, 0, c).x(), cell_centre(*DBGridEh2, 0, c).y());
        const QString f = DBGridEh2->field_of(c);
        const bool hand = f == "cpmc" || f == "jjcj" || f == "bz2";
        EXPECT_EQ(DBGridEh2->viewport()->cursor().shape(), hand ? Qt::PointingHandCursor : Qt::ArrowCursor) << c;
        EXPECT_FALSE(BigPanel->isVisible());
    }
    BigPanel->show_at(img, 50);
    favourites->DBGridEh2MouseMove(cell_centre(*DBGridEh2, 0, 0).x(), cell_centre(*DBGridEh2, 0, 0).y());
    EXPECT_TRUE(BigPanel->isVisible());
    favourites->DBGridEh2MouseMove(100, 5);
    EXPECT_TRUE(BigPanel->isVisible());
    EXPECT_EQ(favourites->last_pointer_y(), 5);
}

} // namespace
