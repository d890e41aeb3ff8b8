#include "shell/about_window.h"
#include "shell/clickable_label.h"
#include "shell/message_box.h"
#include "shell/progress_panel.h"
#include "shell/tfrmhhbj.h"
#include "shell/tests/client_fixture.h"

#include "platform/page_holder.h"

#include "store/database.h"
#include "store/query.h"
#include "testing/test_support.h"
#include "views/data_grid.h"
#include "views/preview_panel.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace hh;

namespace {

using ClientTest = ClientFixture;

TEST_F(ClientTest, StartUpState)
{
    {
        // Rows left by an earlier run: the search rows go, the favourites stay.
        auto db = Database::open(db_path, "tqzbmvej19871224");
        db->exec("insert into cxnr (bh, cph) values (1, 'A'), (2, 'B')");
        db->exec("insert into scnr (ufid, cph) values ('7', 'C')");
    }
    auto w = start();
    EXPECT_EQ(w->frameGeometry().size(), QSize(1020, 700));
    EXPECT_TRUE(w->pan03->isVisible());
    EXPECT_FALSE(w->pan01->isVisible());
    EXPECT_FALSE(w->pan02->isVisible());
    EXPECT_EQ(w->status_text(), QStringLiteral("货比三家，比价帮助您更省钱、省事！"));
    EXPECT_EQ(w->state().view_mode, ViewMode::Search);
    EXPECT_TRUE(w->state().account_pending);
    EXPECT_TRUE(w->btn1->isEnabled() && w->btn2->isEnabled() && w->btn3->isEnabled());
    EXPECT_FALSE(w->suiImagePanel1->isVisible());
    EXPECT_FALSE(w->BigPanel->isVisible());
    const int results[10] = {70, 265, 40, 102, 92, 113, 68, 68, 85, 68};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(w->DBGridEh1->columnWidth(c), results[c]) << "results column " << c;
    const int favourites[8] = {77, 275, 40, 102, 102, 204, 78, 85};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(w->DBGridEh2->columnWidth(c), favourites[c]) << "favourites column " << c;
    EXPECT_EQ(w->ADOQuery2->record_count(), 0);
    EXPECT_EQ(w->ADOQuery3->record_count(), 1);
    EXPECT_EQ(w->hot_labels.size(), 48);
    EXPECT_EQ(w->findChild<QLabel*>("lab33")->text(), "iphone5");
    EXPECT_EQ(w->findChild<QLabel*>("lab58")->pos(), QPoint(725, 323));
    EXPECT_EQ(w->findChild<QLabel*>("Image8")->geometry(), QRect(725, 417, 80, 33));
    EXPECT_EQ(w->suiPanel->pos(), QPoint(w->pan03->width() / 2 - 400, w->pan03->height() / 2 - 250));
    EXPECT_TRUE(QFile::exists(w->state().picture_dir()));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(ClientTest, ViewSwitches)
{
    auto w = start();
    struct Row {
        const char* trigger;
        std::function<void()> act;
        ViewMode view_mode;
        QFrame* Tfrmhhbj::*shown;
        bool b1, b2, b3;
        QString status;   // empty: not checked
    };
    const Row rows[] = {
        {"btn1Click", [&] { w->btn1Click(); }, ViewMode::Search, &Tfrmhhbj::pan01, false, true, true,
         QStringLiteral("当前操作: 网购比价搜索")},
        {"btn2Click", [&] { w->btn2Click(); }, ViewMode::Favourites, &Tfrmhhbj::pan02, true, false, true,
         QStringLiteral("当前操作: 商品收藏夹")},
        {"btn3Click", [&] { w->btn3Click(); }, ViewMode::PriceDrops, &Tfrmhhbj::pan02, true, true, false,
         QStringLiteral("当前操作: 商品降价通知")},
        {"btn1Click again", [&] { w->btn1Click(); }, ViewMode::Search, &Tfrmhhbj::pan01, false, true, true, QString()},
    };
    for (const Row& r : rows) {
        r.act();
        EXPECT_EQ(w->state().view_mode, r.view_mode) << r.trigger;
        for (QFrame* Tfrmhhbj::*view : {&Tfrmhhbj::pan01, &Tfrmhhbj::pan02, &Tfrmhhbj::pan03})
            EXPECT_EQ((w.get()->*view)->isVisible(), view == r.shown) << r.trigger;
        EXPECT_EQ(w->btn1->isEnabled(), r.b1) << r.trigger;
        EXPECT_EQ(w->btn2->isEnabled(), r.b2) << r.trigger;
        EXPECT_EQ(w->btn3->isEnabled(), r.b3) << r.trigger;
        if (!r.status.isEmpty())
            EXPECT_EQ(w->status_text(), r.status) << r.trigger;
    }
}

TEST_F(ClientTest, PointerMovesHideThePreviewExceptOverFeedback)
{
    auto w = start();
    w->btn1Click();
    auto show_preview = [&] {
        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(Qt::red);
        w->BigPanel->show_at(img, 100);
        ASSERT_TRUE(w->BigPanel->isVisible());
    };
    show_preview();
    QMouseEvent move7(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w->btn7, &move7);
    EXPECT_TRUE(w->BigPanel->isVisible());
    for (QWidget* target : std::initializer_list<QWidget*>{w->btn9, w->pnl1, w->pnl3, w->suiToolBar1, w->btn1}) {
        show_preview();
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        EXPECT_FALSE(w->BigPanel->isVisible()) << target->objectName().toStdString();
    }
}

TEST_F(ClientTest, AboutWindowsCloseOneByOne)
{
    auto w = start();
    w->btn9Click();
    w->btn9Click();
    auto abouts = [&] {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<Tfrmabout*>(top) && top->isVisible())
                ++n;
        return n;
    };
    EXPECT_EQ(abouts(), 2);
    Tfrmabout* first = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<Tfrmabout*>(top); a && a->isVisible())
            first = a;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(first->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(first->size(), QSize(468, 294));
    QTest::mouseClick(first->Image1, Qt::LeftButton);
    EXPECT_EQ(abouts(), 1);
}

TEST_F(ClientTest, OutboundLinksOpenTheirAddresses)
{
    const QString record = dir.file("opened.txt");
    const QString script = dir.file("browser.sh");
    {
        QFile s(script);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write(("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n").toUtf8());
        s.close();
        s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    write_ini({"browser_command=" + script, "entry_tracker_yihaodian=", "entry_pid_taobao=mm_77_0_0",
               "dangdang_home=http://www.dangdang.com/", "suning_home=http://www.suning.com/",
               "jd_home=http://www.jd.com"});
    auto w = start();
    const QString host = service.host();
    struct Click {
        QWidget* control;
        QString expected;
    };
    const Click clicks[] = {
        {w->btn5, "http://www.hao123.com/"},
        {w->btn8, "http://" + host + "/"},
        {w->btn7, "http://" + host + "/contact.html"},
        {w->Image[0], "http://www.taobao.com/go/chn/tbk_channel/channelcode.php?pid=mm_77_0_0&eventid=101329"},
        {w->Image[1], "http://www.tmall.com/go/chn/tbk_channel/tmall_new.php?pid=mm_77_0_0&eventid=101334"},
        {w->Image[2], "http://click.union.jd.com/JdClick/?unionId=100001&t=1&to=http://www.jd.com/"},
        {w->Image[3], "http://union.dangdang.com/transfer.php?from=P-100001&ad_type=10&sys_id=1&backurl="
                      "http%3A%2F%2Fwww.dangdang.com"},
        {w->Image[4], "http://www.amazon.cn/?_encoding=UTF8&tag=hhbj-23&linkCode=ur2&camp=536&creative=3200"},
        {w->Image[5], "http://www.vancl.com/?source=hhbj&sourcesuninfo=ad-0-4-0-0"},
        {w->Image[6], "http://union.suning.com/aas/open/vistorAd.action?userId=100001&webSiteId=0&adInfoId=00"
                      "&adBookId=0&vistURL=http://www.suning.com"},
        {w->Image[7], "http://www.yhd.com/?tracker_u="},
        {w->Image[7], "http://www.yhd.com/?tracker_u="},   // a second click opens a second window
    };
    QStringList expected;
    for (const Click& c : clicks) {
        if (auto* b = qobject_cast<QToolButton*>(c.control))
            b->click();
        else
            QTest::mouseClick(c.control, Qt::LeftButton);
        expected << c.expected;
    }
    QStringList opened;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        QFile f(record);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        opened = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        return opened.size() >= expected.size();
    }()), 10000);
    // Each click starts its own browser process, so the order of the lines may differ.
    opened.sort();
    expected.sort();
    EXPECT_EQ(opened, expected);
}

TEST_F(ClientTest, WrongPasswordEndsCreationWithTheEngineText)
{
    write_ini({"db_password=wrong"});
    try {
        Tfrmhhbj w;
        FAIL() << "opened with a wrong password";
    } catch (const std::exception& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf("not a database"), -1) << e.what();
    }
}

TEST_F(ClientTest, UndecipherableSettingStopsStartUpButTheWindowShows)
{
    {
        auto db = Database::open(db_path, "tqzbmvej19871224");
        db->exec("insert into xxb (ver, u, p) values ('XYZ', 'zz', 'zz')");
    }
    auto w = start();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral(" 禾禾比价软件"));
}

} // namespace

namespace {

TEST_F(ClientTest, SearchHandlerSteps)
{
    auto w = start();
    QTRY_VERIFY_WITH_TIMEOUT(!w->state().acct_user.isEmpty(), 15000);
    w->btn1Click();

    // Boxes cleared by the user are ticked again by the next search.
    w->suiCheckBox[2]->setChecked(false);
    w->suiCheckBox[5]->setChecked(false);
    ASSERT_FALSE(w->suiCheckBox[0]->isChecked());

    // An all-blank word: everything is reset, nothing is sent, the panel stays up.
    const QByteArray before = w->wbwebb->last_url();
    w->Edt_word->setText("   ");
    w->suiButton1Click();
    EXPECT_EQ(w->wbwebb->last_url(), before);
    EXPECT_EQ(w->Edt_word->text(), "");
    EXPECT_FALSE(w->state().account_pending);
    EXPECT_TRUE(w->suiImagePanel1->isVisible());
    EXPECT_EQ(w->suiImagePanel1->text(), QStringLiteral("正在进行智能比价搜索，请稍后...... "));
    EXPECT_GE(w->suiImagePanel1->position(), 5);
    EXPECT_LE(w->suiImagePanel1->position(), 19);
    for (QCheckBox* box : w->suiCheckBox)
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_FALSE(w->btn1->isEnabled());

    // Blanks around the word are trimmed, in the box too; the word goes out encoded.
    w->Edt_word->setText("  ipod ");
    w->suiButton1Click();
    EXPECT_EQ(w->Edt_word->text(), "ipod");
    EXPECT_EQ(w->state().search_word, "ipod");
    EXPECT_TRUE(w->wbwebb->last_url().endsWith("/ListAll.aspx?word=ipod&u=" + w->state().acct_user.toUtf8() + "&p=pldox"));
    EXPECT_FALSE(w->state().word_indexed);
    QTRY_VERIFY_WITH_TIMEOUT(w->status_text().startsWith(QStringLiteral("本次搜索结果有: ")) &&
                                 w->ADOQuery2->record_count() > 0,
                             15000);
    // The same word again finds its picture index.
    w->suiButton1Click();
    EXPECT_TRUE(w->state().word_indexed);

    // A word with a quote and an ampersand is one value, and the statement holds.
    w->Edt_word->setText("a'b&c");
    w->suiButton1Click();
    EXPECT_TRUE(w->wbwebb->last_url().contains("word=a%27b%26c&u="));
    EXPECT_FALSE(w->state().word_indexed);
}

} // namespace

namespace {

TEST_F(ClientTest, AFailedStartUpLeavesAWorkingWindow)
{
    {
        auto db = Database::open(db_path, "tqzbmvej19871224");
        db->exec("drop table scnr");
    }
    auto w = start();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_NE(messages[0].indexOf("no such table: scnr"), -1) << messages[0].toStdString();
    EXPECT_EQ(w->size(), QSize(1020, 700));
    messages.clear();
    // A search still reads its page instead of bringing the program down.
    QSignalSpy completed(w->wbwebb, &PageHolder::document_complete);
    QTest::mouseClick(w->findChild<QLabel*>("lab44"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(completed.count() >= 1, 15000);
    EXPECT_GT(w->ADOQuery2->record_count(), 0);
}

} // namespace
