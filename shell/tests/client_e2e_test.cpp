// The whole client against the bundled service: first run, a search, favourites and
// price drops, driven through the real main window on the offscreen platform.
#include "shell/message_box.h"
#include "shell/tests/client_fixture.h"
#include "shell/progress_panel.h"
#include "shell/tfrmhhbj.h"

#include "platform/page_holder.h"
#include "settings/text_cipher.h"
#include "store/database.h"
#include "store/query.h"
#include "testing/test_support.h"
#include "views/data_grid.h"
#include "views/favourites_model.h"
#include "views/grid_roles.h"
#include "views/results_model.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace hh;

namespace {

class ClientEndToEnd : public ClientFixture {
protected:
    void click_cell(DataGrid* grid, int row, int column)
    {
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
};

TEST_F(ClientEndToEnd, FirstRunStoresTheAccountAndIdentifiersAndTheSecondAsksNothing)
{
    {
        auto w = start();
        EXPECT_EQ(w->windowTitle(), QStringLiteral(" 禾禾比价软件 V1.0"));
        QTRY_VERIFY_WITH_TIMEOUT(!w->state().acct_user.isEmpty() && !w->state().aff_union.isEmpty(), 15000);
        EXPECT_EQ(w->status_text(), QStringLiteral("本次搜索结果有: 0 条记录"));
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        const QString log = service.log();
        EXPECT_NE(log.indexOf("GET /RandomUser.aspx 200"), -1);
        EXPECT_NE(log.indexOf("GET /Ver/Ver10.html 200"), -1);
        EXPECT_EQ(stored("u"), w->state().acct_user);
        EXPECT_TRUE(w->state().acct_user.startsWith("hh"));
        EXPECT_EQ(stored("p"), "pldox");
        EXPECT_EQ(stored("a"), "mm_31415926_2653589_7932384");
        EXPECT_EQ(stored("b"), "2718281828");
        EXPECT_EQ(stored("ver").trimmed(), "10");
        // The version page's hidden window was not recognised as a listing: it stays hidden.
        EXPECT_EQ(w->hidden_window_count(), 1);
    }
    const int before = int(service.log().count('\n'));
    auto w = start();
    EXPECT_EQ(w->state().acct_user, stored("u"));
    EXPECT_EQ(w->state().aff_pid, "mm_31415926_2653589_7932384");
    EXPECT_TRUE(w->wbwebb->last_url().isEmpty());
    EXPECT_EQ(w->newest_frmsc(), nullptr);
    QTest::qWait(200);   // would-be requests have had time to reach the service
    EXPECT_EQ(int(service.log().count('\n')), before);
}

TEST_F(ClientEndToEnd, SearchFavouritesAndPriceDrops)
{
    auto w = start();
    QTRY_VERIFY_WITH_TIMEOUT(!w->state().acct_user.isEmpty() && !w->state().aff_pid.isEmpty(), 15000);

    // A hot keyword searches its own caption.
    auto* label = w->findChild<QLabel*>("lab33");
    QSignalSpy completed(w->wbwebb, &PageHolder::document_complete);
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(w->state().search_word, "iphone5");
    EXPECT_TRUE(w->pan01->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(completed.count() == 1, 15000);
    const int rows = w->ADOQuery2->record_count();
    ASSERT_GE(rows, 20);
    EXPECT_EQ(w->status_text(), QStringLiteral("本次搜索结果有: %1 条记录").arg(rows));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    for (w->ADOQuery2->first(); !w->ADOQuery2->eof(); w->ADOQuery2->next()) {
        EXPECT_FALSE(w->ADOQuery2->field_text("pjjb").isEmpty());
        EXPECT_EQ(w->ADOQuery2->field_text("check"), QStringLiteral("点击收藏"));
        EXPECT_NE(w->ADOQuery2->field_text("cplj").indexOf("=mm_31415926_2653589_7932384"), -1);
        EXPECT_NE(w->ADOQuery2->field_text("cplj").indexOf("unionId=2718281828"), -1);
    }
    // The first twelve come with the reading; the fetcher brings the rest.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        for (int r = 0; r < rows; ++r)
            if (!QFile::exists(w->state().picture_dir() + w->ADOQuery2->text_at(r, "cph") + ".jpg"))
                return false;
        return true;
    }()), 20000);
    EXPECT_FALSE(w->DataSource1->index(0, 0).data(ThumbPathRole).toString().isEmpty());

    // Three favourites, each confirmed by the service.
    QStringList cphs;
    QStringList prices;
    for (int r = 0; r < 3; ++r) {
        cphs << w->ADOQuery2->text_at(r, "cph");
        prices << w->ADOQuery2->text_at(r, "jg");
        messages.clear();
        click_cell(w->DBGridEh1, r, 9);
        EXPECT_EQ(w->ADOQuery2->text_at(r, "check"), QStringLiteral("已收藏"));
        QTRY_COMPARE_WITH_TIMEOUT(messages, QStringList{QStringLiteral("当前选择的商品点击收藏成功！")}, 10000);
    }

    // One price falls, one rises.
    const double down = prices[0].toDouble() - 10;
    const double up = prices[1].toDouble() + 10;
    ASSERT_EQ(service.command({"set-price", cphs[0], QString::number(down, 'f', 2)}), 0);
    ASSERT_EQ(service.command({"set-price", cphs[1], QString::number(up, 'f', 2)}), 0);

    w->btn3Click();
    QTRY_COMPARE_WITH_TIMEOUT(w->status_text(), QStringLiteral("您收藏的商品共有降价通知: 2 条记录"), 15000);
    ASSERT_EQ(w->ADOQuery3->record_count(), 2);
    bool saw_drop = false;
    bool saw_rise = false;
    for (int r = 0; r < 2; ++r) {
        const QModelIndex cell = w->DataSource2->index(r, 5);
        const QString text = cell.data(PaintedTextRole).toString();
        const QColor colour = cell.data(PaintedColourRole).value<QColor>();
        if (w->ADOQuery3->text_at(r, "cph") == cphs[0]) {
            EXPECT_NE(text.indexOf(QStringLiteral("降价￥10")), -1) << text.toStdString();
            EXPECT_EQ(colour, QColor(0x00, 0x80, 0x00));
            saw_drop = true;
        } else {
            EXPECT_EQ(w->ADOQuery3->text_at(r, "cph"), cphs[1]);
            EXPECT_NE(text.indexOf(QStringLiteral("涨价￥10")), -1) << text.toStdString();
            EXPECT_EQ(colour, QColor(0xFF, 0x00, 0x00));
            saw_rise = true;
        }
    }
    EXPECT_TRUE(saw_drop && saw_rise);

    w->btn2Click();
    QTRY_COMPARE_WITH_TIMEOUT(w->status_text(), QStringLiteral("您收藏的商品共有: 3 条记录"), 15000);
    // Recognised listings close their hidden windows for good.
    QTRY_VERIFY_WITH_TIMEOUT(w->hidden_window_count() == 1, 5000);

    // Back to the search: the rows are still there.
    w->btn1Click();
    EXPECT_EQ(w->status_text(), QStringLiteral("比价搜索结果有: %1 条记录").arg(rows));
}

TEST_F(ClientEndToEnd, UnreachableServiceShowsTheNetworkMessageAndStoresNoAccount)
{
    // Point the client at a port nobody listens on.
    write_ini({}, "127.0.0.1:1");
    auto w = start();
    QTRY_VERIFY_WITH_TIMEOUT(w->status_text() == QStringLiteral("本次搜索结果有: 0 条记录"), 15000);
    EXPECT_TRUE(stored("u").isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    w->Edt_word->setText("ipod");
    w->suiButton1Click();
    QTRY_COMPARE_WITH_TIMEOUT(messages, QStringList{QStringLiteral("可能当前网络没有连接，请检查连通后再次搜索。")}, 15000);
    EXPECT_FALSE(w->suiImagePanel1->isVisible());
}

TEST_F(ClientEndToEnd, FavouritesWithTheServiceDownShowTheNetworkMessage)
{
    {
        // A stored account: our own error page carries it in the address it names.
        const AppSettings s;
        auto enc = [&](const QString& t) { return encrypt_str(t, s.cipher_key(), s.fallback_key()); };
        auto db = Database::open(db_path, kPassword);
        db->exec("insert into xxb (ver, u, p, a, b) values (?, ?, ?, ?, ?)",
                 {s.default_ver_token(), enc("hh00000042"), enc("pldox"), enc("mm_1"), enc("2")});
    }
    write_ini({}, "127.0.0.1:1");
    auto w = start();
    EXPECT_EQ(w->state().acct_user, "hh00000042");
    w->btn2Click();
    QTRY_COMPARE_WITH_TIMEOUT(messages, QStringList{QStringLiteral("可能当前网络没有连接，请检查连通后再次搜索。")}, 15000);
    EXPECT_EQ(w->status_text(), QStringLiteral("当前操作: 商品收藏夹"));
    // The window stays hidden rather than destroyed: its page was not recognised.
    EXPECT_EQ(w->hidden_window_count(), 1);
}

} // namespace
