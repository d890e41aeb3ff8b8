// The whole client against the bundled service: first run, a search, favourites and
// price drops, driven through the real main window on the offscreen platform.
#include "shell/message_box.h"
#include "shell/tests/client_fixture.h"
#include "views/grid_model.h"
#include "shell/progress_panel.h"
#include "shell/main_window.h"

#include "platform/page_holder.h"
#include "settings/text_cipher.h"
#include "store/database.h"
#include "store/favourites_table.h"
#include "store/results_table.h"
#include "store/settings_table.h"
#include "testing/test_support.h"
#include "views/data_grid.h"
#include "views/favourites_model.h"
#include "views/grid_roles.h"
#include "views/results_model.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace hh;

namespace {

using ClientEndToEnd = ClientFixture;

// The inner block is a first run in a fresh folder; its window is destroyed at the end of the
// block, before the second start reuses the same database.
TEST_F(ClientEndToEnd, FirstRunStoresTheAccountAndIdentifiersAndTheSecondAsksNothing)
{
    {
        auto w = start();
        EXPECT_EQ(w->windowTitle(), QStringLiteral(" 禾禾比价软件 V1.0"));
        // The account and identifiers arrive asynchronously after start, so the test waits up to
        // 15 s for both the user and the union id.
        ASSERT_TRUE(hh::testing::wait_until([&] { return !w->session().acct_user.isEmpty() && !w->session().aff_union.isEmpty(); }, 15000));
        // The account page is no search: the start page's text stays.
        EXPECT_EQ(w->status_text(), QStringLiteral("货比三家，比价帮助您更省钱、省事！"));
        // Every message box lands in messages, so any box on first run fails the test, with their
        // texts joined for the report.
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        const QString log = service.log();
        // indexOf returns -1 when absent; the service log must show both pages served with status
        // 200.
        EXPECT_NE(log.indexOf("GET /RandomUser.aspx 200"), -1);
        EXPECT_NE(log.indexOf("GET /Ver/Ver10.html 200"), -1);
        // stored() reads and deciphers through a second connection, so this checks what is in the
        // file and not only what is in memory.
        EXPECT_EQ(stored(settings_table::account_user), w->session().acct_user);
        EXPECT_TRUE(w->session().acct_user.startsWith("hh"));
        // A password of its own, bound by the service at first use.
        EXPECT_EQ(stored(settings_table::account_password), w->session().acct_pass);
        EXPECT_EQ(w->session().acct_pass.size(), 12);
        // The fixed values the test expects the bundled service to hand out.
        EXPECT_EQ(stored(settings_table::affiliate_pid), "mm_31415926_2653589_7932384");
        EXPECT_EQ(stored(settings_table::affiliate_union), "2718281828");
        EXPECT_EQ(stored(settings_table::version).trimmed(), "10");
        // The version page's loader is released once read.
        ASSERT_TRUE(hh::testing::wait_until([&] { return w->hidden_window_count() == 0; }, 5000));
    }
    // Service log lines are counted before the second start, so any request it makes would raise
    // the count.
    const int before = int(service.log().count('\n'));
    auto w = start();
    EXPECT_EQ(w->session().acct_user, stored(settings_table::account_user));
    EXPECT_EQ(w->session().aff_pid, "mm_31415926_2653589_7932384");
    // No search page asked for (its loader comes with the search view, made when first shown).
    const auto* search_page = w->findChild<PageHolder*>("search_page");
    // The search page loader may not exist at all yet; if it does, it must not have loaded
    // anything.
    EXPECT_TRUE(!search_page || search_page->last_url().isEmpty());
    EXPECT_EQ(w->hidden_window_count(), 0);
    QTest::qWait(200);   // would-be requests have had time to reach the service
    EXPECT_EQ(int(service.log().count('\n')), before);
}

TEST_F(ClientEndToEnd, SearchFavouritesAndPriceDrops)
{
    auto w = start();
    ASSERT_TRUE(hh::testing::wait_until([&] { return !w->session().acct_user.isEmpty() && !w->session().aff_pid.isEmpty(); }, 15000));

    // A hot keyword searches its own caption.
    click(child<QLabel>(*w, "hot_word_33"));
    // The search view, with its page loader, is made by the first search.
    QSignalSpy completed(child<PageHolder>(*w, "search_page"), &PageHolder::document_complete);
    // The first search's address must carry the clicked label's caption as its word.
    EXPECT_TRUE(child<PageHolder>(*w, "search_page")->last_url().contains("word=iphone5&u="));
    EXPECT_TRUE(child<QFrame>(*w, "search_view")->isVisible());
    // The spy is attached after the click, and the test waits until exactly one page has
    // completed.
    ASSERT_TRUE(hh::testing::wait_until([&] { return completed.count() == 1; }, 15000));
    const GridModel* results = child<GridModel>(*w, "results_model");
    const int rows = results->rowCount();
    ASSERT_GE(rows, 20);
    EXPECT_EQ(w->status_text(), QStringLiteral("本次搜索结果有: %1 条记录").arg(rows));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    for (int r = 0; r < rows; ++r) {
        EXPECT_FALSE(results->field_text(r, results_table::star_rating).isEmpty());
        EXPECT_EQ(results->field_text(r, results_table::favourite_state), QStringLiteral("点击收藏"));
        // Every product link must carry both affiliate identifiers.
        EXPECT_NE(results->field_text(r, results_table::product_link).indexOf("=mm_31415926_2653589_7932384"), -1);
        EXPECT_NE(results->field_text(r, results_table::product_link).indexOf("unionId=2718281828"), -1);
    }
    // The first twelve come with the reading; the fetcher brings the rest.
    ASSERT_TRUE(hh::testing::wait_until([&] {
        // Pictures are named by product code plus ".jpg" in the picture folder, and the wait ends
        // only when every row has one.
        for (int r = 0; r < rows; ++r)
            if (!QFile::exists(w->picture_dir() + results->field_text(r, results_table::product_code) + ".jpg"))
                return false;
        return true;
    }, 20000));
    EXPECT_FALSE(child<ResultsModel>(*w, "results_model")->index(0, 0).data(ThumbPathRole).toString().isEmpty());

    // Three favourites, each confirmed by the service.
    QStringList cphs;
    QStringList prices;
    for (int r = 0; r < 3; ++r) {
        cphs << results->field_text(r, results_table::product_code);
        prices << results->field_text(r, results_table::price);
        messages.clear();
        // Clicking column 9 flips the favourite state at once; the confirmation message arrives
        // later, so messages are cleared before each click and the wait expects exactly that one
        // message.
        click_cell(child<DataGrid>(*w, "results_grid"), r, 9);
        EXPECT_EQ(results->field_text(r, results_table::favourite_state), QStringLiteral("已收藏"));
        ASSERT_TRUE(hh::testing::wait_until([&] { return messages == QStringList{QStringLiteral("当前选择的商品点击收藏成功！")}; }, 10000)) << messages.join('|').toStdString();
    }

    // One price falls, one rises.
    const double down = prices[0].toDouble() - 10;
    const double up = prices[1].toDouble() + 10;
    ASSERT_EQ(service.command({"set-price", cphs[0], QString::number(down, 'f', 2)}), 0);
    ASSERT_EQ(service.command({"set-price", cphs[1], QString::number(up, 'f', 2)}), 0);

    click(child<QToolButton>(*w, "price_drops_button"));
    // The price-drop listing counts only the two changed favourites; the third, unchanged one is
    // absent.
    ASSERT_TRUE(hh::testing::wait_until([&] { return w->status_text() == QStringLiteral("您收藏的商品共有降价通知: 2 条记录"); }, 15000)) << (w->status_text()).toStdString();
    const GridModel* favourites = child<GridModel>(*w, "favourites_model");
    ASSERT_EQ(favourites->rowCount(), 2);
    auto* favourites_model = child<FavouritesModel>(*w, "favourites_model");
    bool saw_drop = false;
    bool saw_rise = false;
    for (int r = 0; r < 2; ++r) {
        // Column 5 carries the painted change text and colour, green for a fall and red for a
        // rise.
        const QModelIndex cell = favourites_model->index(r, 5);
        const QString text = cell.data(PaintedTextRole).toString();
        const QColor colour = cell.data(PaintedColourRole).value<QColor>();
        // The two rows may come back in either order, so each is identified by its product code.
        if (favourites->field_text(r, favourites_table::product_code) == cphs[0]) {
            EXPECT_NE(text.indexOf(QStringLiteral("降价￥10")), -1) << text.toStdString();
            EXPECT_EQ(colour, QColor(0x00, 0x80, 0x00));
            saw_drop = true;
        } else {
            EXPECT_EQ(favourites->field_text(r, favourites_table::product_code), cphs[1]);
            EXPECT_NE(text.indexOf(QStringLiteral("涨价￥10")), -1) << text.toStdString();
            EXPECT_EQ(colour, QColor(0xFF, 0x00, 0x00));
            saw_rise = true;
        }
    }
    EXPECT_TRUE(saw_drop && saw_rise);

    click(child<QToolButton>(*w, "favourites_button"));
    // The full favourites list still holds all three.
    ASSERT_TRUE(hh::testing::wait_until([&] { return w->status_text() == QStringLiteral("您收藏的商品共有: 3 条记录"); }, 15000)) << (w->status_text()).toStdString();
    // Every listing's loader is released once read.
    ASSERT_TRUE(hh::testing::wait_until([&] { return w->hidden_window_count() == 0; }, 5000));

    // Back to the search: the rows are still there.
    click(child<QToolButton>(*w, "search_view_button"));
    // Returning to the view reports the same row count, under a different wording from a fresh
    // search.
    EXPECT_EQ(w->status_text(), QStringLiteral("比价搜索结果有: %1 条记录").arg(rows));
}

TEST_F(ClientEndToEnd, UnreachableServiceShowsTheNetworkMessageAndStoresNoAccount)
{
    // Point the client at a port nobody listens on.
    write_ini({}, "127.0.0.1:1");
    auto w = start();
    // The wait ends when the account request gives up, whether or not anything was stored.
    ASSERT_TRUE(hh::testing::wait_until([&] { return !w->asking_for_account(); }, 15000));
    EXPECT_TRUE(stored(settings_table::account_user).isEmpty());
    // A failed account fetch raises no box; the network message appears only once a search is
    // asked for.
    EXPECT_TRUE(messages.isEmpty());
    type(child<QLineEdit>(*w, "start_word_edit"), "ipod");
    click(child<QPushButton>(*w, "start_search_button"));
    ASSERT_TRUE(hh::testing::wait_until([&] { return messages == QStringList{QStringLiteral("可能当前网络没有连接，请检查连通后再次搜索。")}; }, 15000)) << messages.join('|').toStdString();
    // The progress panel does not stay up after the failed search.
    EXPECT_FALSE(child<ProgressPanel>(*w, "progress_panel")->isVisible());
}

TEST_F(ClientEndToEnd, FavouritesWithTheServiceDownShowTheNetworkMessage)
{
    {
        // A stored account: our own error page carries it in the address it names.
        const AppSettings s;
        // Fields are enciphered with the same keys the client reads them with; the version field
        // takes the default token unenciphered.
        auto enc = [&](const QString& t) { return encrypt_str(t, s.cipher_key(), s.fallback_key()); };
        auto db = Database::open(db_path, password());
        db->exec(QStringLiteral("insert into %1 (%2, %3, %4, %5, %6) values (?, ?, ?, ?, ?)")
                     .arg(settings_table::name, settings_table::version, settings_table::account_user,
                          settings_table::account_password, settings_table::affiliate_pid,
                          settings_table::affiliate_union),
                 {s.default_ver_token(), enc("hh00000042"), enc("pldox"), enc("mm_1"), enc("2")});
    }
    write_ini({}, "127.0.0.1:1");
    auto w = start();
    // The account comes from the pre-stored row, since no service answers on that port.
    EXPECT_EQ(w->session().acct_user, "hh00000042");
    click(child<QToolButton>(*w, "favourites_button"));
    ASSERT_TRUE(hh::testing::wait_until([&] { return messages == QStringList{QStringLiteral("可能当前网络没有连接，请检查连通后再次搜索。")}; }, 15000)) << messages.join('|').toStdString();
    // The status bar names the operation even though its page failed.
    EXPECT_EQ(w->status_text(), QStringLiteral("当前操作: 商品收藏夹"));
    // Its loader is released all the same.
    ASSERT_TRUE(hh::testing::wait_until([&] { return w->hidden_window_count() == 0; }, 5000));
}

} // namespace
