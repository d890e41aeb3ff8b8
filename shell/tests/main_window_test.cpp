/*
 * Drives the real main window end to end through ClientFixture. A test may first seed the
 * password-opened database at db_path or write settings with write_ini, then calls start() and
 * checks widgets by object name, the status text, stored rows and the texts collected in messages.
 * Searches and account requests go to the fixture's service, so tests that depend on them wait
 * with wait_until or QTRY before checking. Failure tests either construct MainWindow directly and
 * expect a std::exception naming the problem, or start normally and expect one message while the
 * window stays usable.
 */
#include "shell/about_window.h"
#include "shell/clickable_label.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/progress_panel.h"
#include "shell/tests/client_fixture.h"
#include "views/grid_model.h"

#include "platform/page_holder.h"

#include "store/database.h"
#include "store/favourites_table.h"
#include "store/picture_index_store.h"
#include "store/favourites_store.h"
#include "testing/stored_rows.h"
#include "store/results_store.h"
#include "store/results_table.h"
#include "store/settings_table.h"
#include "store/word_table.h"
#include "testing/case_name.h"
#include "testing/test_support.h"
#include "views/data_grid.h"
#include "views/preview_panel.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace hh;

namespace {

using ClientTest = ClientFixture;

// Both tables get rows before start, so the checks below show that start-up empties the results
// table and leaves favourites untouched; the inner scope drops this handle before the window opens
// the same file.
TEST_F(ClientTest, StartUpState)
{
    {
        // Rows left by an earlier run: the search rows go, the favourites stay.
        auto db = Database::open(db_path, password());
        db->exec(QStringLiteral("insert into %1 (%2, %3) values (1, 'A'), (2, 'B')")
                     .arg(results_table::name, results_table::offer_number, results_table::product_code));
        // One favourite row, matched by the count of 1 checked after start.
        db->exec(QStringLiteral("insert into %1 (%2, %3) values ('7', 'C')")
                     .arg(favourites_table::name, favourites_table::favourite_id, favourites_table::product_code));
    }
    auto w = start();
    EXPECT_EQ(w->frameGeometry().size(), QSize(1020, 700));
    EXPECT_TRUE(shown(*w, "start_page"));
    EXPECT_FALSE(shown(*w, "search_view"));
    EXPECT_FALSE(shown(*w, "listing_view"));
    EXPECT_EQ(w->status_text(), QStringLiteral("货比三家，比价帮助您更省钱、省事！"));
    EXPECT_EQ(w->shown_view(), MainWindow::View::Start);
    // All three view buttons start enabled because the start page is none of the views they
    // select; ViewSwitches shows the button of the shown view turning disabled.
    for (const char* name : {"search_view_button", "favourites_button", "price_drops_button"})
        EXPECT_TRUE(child<QToolButton>(*w, name)->isEnabled()) << name;
    EXPECT_FALSE(child<ProgressPanel>(*w, "progress_panel")->isVisible());
    EXPECT_FALSE(child<PreviewPanel>(*w, "preview_panel")->isVisible());
    // The last run's results are gone, its favourites kept.
    EXPECT_TRUE(ResultsStore(*Database::open(db_path, password())).rows().isEmpty());
    EXPECT_EQ(FavouritesStore(*Database::open(db_path, password())).rows().size(), 1);
    // Labels are counted by name prefix; since hot_word_58 exists among only 48 labels, the
    // numbering does not run from zero without gaps.
    EXPECT_EQ(w->findChildren<ClickableLabel*>(QRegularExpression("^hot_word_")).size(), 48);
    EXPECT_EQ(child<QLabel>(*w, "hot_word_33")->text(), "iphone5");
    EXPECT_EQ(child<QLabel>(*w, "hot_word_58")->pos(), QPoint(725, 323));
    EXPECT_EQ(child<QLabel>(*w, "merchant_logo_8")->geometry(), QRect(725, 417, 80, 33));
    const QFrame* start_page = child<QFrame>(*w, "start_page");
    // The start panel's top-left sits 400 left and 250 up from the page centre, so a 1000 by 600
    // page would put it at (100, 50).
    EXPECT_EQ(child<QFrame>(*w, "start_panel")->pos(),
              QPoint(start_page->width() / 2 - 400, start_page->height() / 2 - 250));
    EXPECT_TRUE(QFile::exists(w->picture_dir()));
    // A normal start raises no message box; on failure the collected texts are printed joined by
    // '|'.
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

    // Each grid has its designed column widths when its view shows.
    click(child<QToolButton>(*w, "search_view_button"));
    // Ten results columns, indexed from 0 in the loop below.
    const int results[10] = {70, 265, 40, 102, 92, 113, 68, 68, 85, 68};
    auto* results_grid = child<DataGrid>(*w, "results_grid");
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(results_grid->columnWidth(c), results[c]) << "results column " << c;
    click(child<QToolButton>(*w, "favourites_button"));
    // The favourites button shows listing_view, whose grid has eight columns.
    const int favourites[8] = {77, 275, 40, 102, 102, 204, 78, 85};
    auto* favourites_grid = child<DataGrid>(*w, "favourites_grid");
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(favourites_grid->columnWidth(c), favourites[c]) << "favourites column " << c;
}

// Walks a table of clicks; after each, exactly one frame shows, the shown view is reported, and
// the button of that view is disabled while the other two stay enabled.
TEST_F(ClientTest, ViewSwitches)
{
    auto w = start();
    struct Row {
        const char* button;
        MainWindow::View view;
        const char* shown;
        bool search_view, favourites, price_drops;   // which view buttons stay enabled
        QString status;                              // empty: not checked
    };
    // The last row returns to the results view after price drops, checking the buttons again
    // without a status.
    const Row rows[] = {
        {"search_view_button", MainWindow::View::Results, "search_view", false, true, true,
         QStringLiteral("当前操作: 网购比价搜索")},
        {"favourites_button", MainWindow::View::Favourites, "listing_view", true, false, true,
         QStringLiteral("当前操作: 商品收藏夹")},
        {"price_drops_button", MainWindow::View::PriceDrops, "listing_view", true, true, false,
         QStringLiteral("当前操作: 商品降价通知")},
        {"search_view_button", MainWindow::View::Results, "search_view", false, true, true, QString()},
    };
    for (const Row& r : rows) {
        click(child<QToolButton>(*w, r.button));
        EXPECT_EQ(w->shown_view(), r.view) << r.button;
        // Only the frame named in the row shows; the other two must be hidden.
        for (const char* view : {"search_view", "listing_view", "start_page"})
            EXPECT_EQ(shown(*w, view), QByteArray(view) == r.shown) << r.button << " " << view;
        EXPECT_EQ(child<QToolButton>(*w, "search_view_button")->isEnabled(), r.search_view) << r.button;
        EXPECT_EQ(child<QToolButton>(*w, "favourites_button")->isEnabled(), r.favourites) << r.button;
        EXPECT_EQ(child<QToolButton>(*w, "price_drops_button")->isEnabled(), r.price_drops) << r.button;
        // Rows with an empty status skip the status check.
        if (!r.status.isEmpty()) {
            EXPECT_EQ(w->status_text(), r.status) << r.button;
        }
    }
}

// A move over feedback_button leaves the preview up, while a move over any of the five listed
// widgets hides it; the preview is reshown before each move so every hide is seen separately.
TEST_F(ClientTest, PointerMovesHideThePreviewExceptOverFeedback)
{
    auto w = start();
    click(child<QToolButton>(*w, "search_view_button"));
    auto* preview = child<PreviewPanel>(*w, "preview_panel");
    // ASSERT_TRUE inside a lambda only returns from the lambda, so a failed show records a failure
    // but the caller goes on.
    auto show_preview = [&] {
        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(Qt::red);
        preview->show_at(img, 100);
        ASSERT_TRUE(preview->isVisible());
    };
    show_preview();
    QMouseEvent feedback_move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton,
                              Qt::NoModifier);
    // sendEvent delivers the move synchronously, so the visibility check right after sees its
    // effect.
    QApplication::sendEvent(child<QWidget>(*w, "feedback_button"), &feedback_move);
    EXPECT_TRUE(preview->isVisible());
    for (const char* name : {"about_button", "search_bar", "merchant_bar", "tool_bar", "search_view_button"}) {
        show_preview();
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(child<QWidget>(*w, name), &move);
        EXPECT_FALSE(preview->isVisible()) << name;
    }
}

// Two clicks open two separate about windows, and clicking the picture of one closes just that
// one.
TEST_F(ClientTest, AboutWindowsCloseOneByOne)
{
    auto w = start();
    auto* about_button = child<QToolButton>(*w, "about_button");
    click(about_button);
    click(about_button);
    // About windows are top-level widgets, not children of w, so they are counted from the
    // application's list, visible ones only.
    auto abouts = [&] {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<AboutWindow*>(top) && top->isVisible())
                ++n;
        return n;
    };
    EXPECT_EQ(abouts(), 2);
    AboutWindow* first = nullptr;
    // Keeps the last visible one found; either would do, since only one should close.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<AboutWindow*>(top); a && a->isVisible())
            first = a;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(first->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(first->size(), QSize(468, 294));
    // Clicking about_picture closes its window, leaving the other open.
    click(child<QLabel>(*first, "about_picture"));
    EXPECT_EQ(abouts(), 1);
}

// The browser command is replaced by a shell script that appends its first argument to opened.txt,
// so each click's address can be read back.
TEST_F(ClientTest, OutboundLinksOpenTheirAddresses)
{
    const QString record = dir.file("opened.txt");
    const QString script = dir.file("browser.sh");
    {
        QFile s(script);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        // printf with a '%s' format writes the address as given, without reading any % in it as a
        // format.
        s.write(("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n").toUtf8());
        s.close();
        // The owner-execute bit lets the script run as the browser command.
        s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The settings feed the expected addresses: the pid value appears in the first two logo
    // addresses, and the empty tracker leaves tracker_u= bare in the eighth.
    write_ini({"browser_command=" + script, "entry_tracker_yihaodian=", "entry_pid_taobao=mm_77_0_0",
               "dangdang_home=http://www.dangdang.com/", "suning_home=http://www.suning.com/",
               "jd_home=http://www.jd.com"});
    auto w = start();
    // The site and feedback addresses are built on the fixture service's host.
    const QString host = service.host();
    struct Click {
        const char* control;
        QString expected;
    };
    const Click clicks[] = {
        {"directory_button", "http://www.hao123.com/"},
        {"site_button", "http://" + host + "/"},
        {"feedback_button", "http://" + host + "/contact.html"},
        {"merchant_logo_1", "http://www.taobao.com/go/chn/tbk_channel/channelcode.php?pid=mm_77_0_0&eventid=101329"},
        {"merchant_logo_2", "http://www.tmall.com/go/chn/tbk_channel/tmall_new.php?pid=mm_77_0_0&eventid=101334"},
        {"merchant_logo_3", "http://click.union.jd.com/JdClick/?unionId=100001&t=1&to=http://www.jd.com/"},
        {"merchant_logo_4", "http://union.dangdang.com/transfer.php?from=P-100001&ad_type=10&sys_id=1&backurl="
                            "http%3A%2F%2Fwww.dangdang.com"},
        {"merchant_logo_5", "http://www.amazon.cn/?_encoding=UTF8&tag=hhbj-23&linkCode=ur2&camp=536&creative=3200"},
        {"merchant_logo_6", "http://www.vancl.com/?source=hhbj&sourcesuninfo=ad-0-4-0-0"},
        {"merchant_logo_7", "http://union.suning.com/aas/open/vistorAd.action?userId=100001&webSiteId=0&adInfoId=00"
                            "&adBookId=0&vistURL=http://www.suning.com"},
        {"merchant_logo_8", "http://www.yhd.com/?tracker_u="},
        {"merchant_logo_8", "http://www.yhd.com/?tracker_u="},   // a second click opens a second window
    };
    QStringList expected;
    for (const Click& c : clicks) {
        click(child<QWidget>(*w, c.control));
        expected << c.expected;
    }
    QStringList opened;
    // Polls the record for up to 10000 ms, re-reading the whole file each time, until it holds at
    // least one line per click.
    ASSERT_TRUE(hh::testing::wait_until([&] {
        QFile f(record);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        opened = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        return opened.size() >= expected.size();
    }, 10000));
    // Each click starts its own browser process, so the order of the lines may differ.
    opened.sort();
    // Both lists are sorted so the comparison ignores order but still counts the repeated address
    // twice.
    expected.sort();
    EXPECT_EQ(opened, expected);
}

// A wrong db_password makes the constructor throw, and the text must carry the database engine's
// own "not a database" wording.
TEST_F(ClientTest, WrongPasswordEndsCreationWithTheEngineText)
{
    write_ini({"db_password=wrong"});
    try {
        MainWindow w;
        FAIL() << "opened with a wrong password";
    } catch (const std::exception& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf("not a database"), -1) << e.what();
    }
}

// name labels the test instance, version_readable chooses whether the stored version token can be
// read, and title is the window title then expected.
struct UnreadableCase {
    const char* name;
    bool version_readable;
    const char* title;
};

class UnreadableSetting : public ClientFixture, public ::testing::WithParamInterface<UnreadableCase> {};

// A field that cannot be deciphered stops start-up with one message, and what could be
// read before it still shows.
TEST_P(UnreadableSetting, StopsStartUpButTheWindowShowsWhatCouldBeRead)
{
    const UnreadableCase& c = GetParam();
    {
        auto db = Database::open(db_path, password());
        // One settings row, with 'zz' for both account fields and either the default version token
        // or "XYZ"; with the readable token the version passes and the account fails, otherwise
        // the version fails first.
        db->exec(QStringLiteral("insert into %1 (%2, %3, %4) values (?, 'zz', 'zz')")
                     .arg(settings_table::name, settings_table::version, settings_table::account_user,
                          settings_table::account_password),
                 {c.version_readable ? AppSettings().default_ver_token() : QStringLiteral("XYZ")});
    }
    auto w = start();
    // Whichever field fails, start-up reports exactly one message.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(w->isVisible());
    // The version appears in the title only when it could be read before the failure.
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.title));
}

// Two instances named through CaseName: one where the version is unreadable, one where only the
// account is.
INSTANTIATE_TEST_SUITE_P(Table, UnreadableSetting,
                         ::testing::Values(UnreadableCase{"Version", false, " 禾禾比价软件"},
                                           UnreadableCase{"Account", true, " 禾禾比价软件 V1.0"}),
                         hh::testing::CaseName());

} // namespace

namespace {

// Steps through the search button: a blank word, a padded word, and a word holding a quote and an
// ampersand.
TEST_F(ClientTest, SearchHandlerSteps)
{
    auto w = start();
    // The account must have arrived first, since the search address carries acct_user and
    // acct_pass.
    ASSERT_TRUE(hh::testing::wait_until([&] { return !w->session().acct_user.isEmpty(); }, 15000));
    click(child<QToolButton>(*w, "search_view_button"));
    auto* word_edit = child<QLineEdit>(*w, "word_edit");
    auto* search_button = child<QPushButton>(*w, "search_button");
    auto* search_page = child<PageHolder>(*w, "search_page");
    auto* progress = child<ProgressPanel>(*w, "progress_panel");
    const QList<QCheckBox*> boxes = w->findChildren<QCheckBox*>(QRegularExpression("^merchant_box_"));
    // Eight merchant boxes, found by name prefix.
    ASSERT_EQ(boxes.size(), 8);

    // Boxes cleared by the user are ticked again by the next search.
    click(child<QCheckBox>(*w, "merchant_box_2"));
    click(child<QCheckBox>(*w, "merchant_box_5"));
    ASSERT_FALSE(child<QCheckBox>(*w, "merchant_box_2")->isChecked());
    ASSERT_FALSE(child<QCheckBox>(*w, "merchant_box_0")->isChecked());

    // An all-blank word: everything is reset and nothing is sent, so no waiting panel
    // is left on screen.
    const QByteArray before = search_page->last_url();
    type(word_edit, "   ");
    click(search_button);
    EXPECT_EQ(search_page->last_url(), before);
    EXPECT_EQ(word_edit->text(), "");
    EXPECT_FALSE(progress->isVisible());
    for (QCheckBox* box : boxes)
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    // The search view stays shown, so its own button stays disabled.
    EXPECT_FALSE(child<QToolButton>(*w, "search_view_button")->isEnabled());

    // Blanks around the word are trimmed, in the box too; the word goes out encoded.
    type(word_edit, "  ipod ");
    click(search_button);
    EXPECT_EQ(word_edit->text(), "ipod");
    // Word, user and password are joined into the query in that order.
    EXPECT_TRUE(search_page->last_url().endsWith("/ListAll.aspx?word=ipod&u=" + w->session().acct_user.toUtf8() +
                                                 "&p=" + w->session().acct_pass.toUtf8()));
    // The word's stored picture index: none yet for a new word.
    auto indexed = [&](const QString& word) {
        auto db = Database::open(db_path, password());
        return int(PictureIndexStore(*db).products_of(word).size());
    };
    EXPECT_EQ(indexed("ipod"), 0);
    // Waits up to 15000 ms for both the results status text and at least one grid row.
    ASSERT_TRUE(hh::testing::wait_until([&] { return w->status_text().startsWith(QStringLiteral("本次搜索结果有: ")) &&
                                 child<GridModel>(*w, "results_model")->rowCount() > 0; }, 15000));
    // The word's products joined the index with its page.
    EXPECT_GT(indexed("ipod"), 0);
    // Searches the same word once more before the next step.
    click(search_button);

    // A word with a quote and an ampersand is one value, and the statement holds.
    type(word_edit, "a'b&c");
    click(search_button);
    EXPECT_TRUE(search_page->last_url().contains("word=a%27b%26c&u="));
    // Looking up a word with a quote runs without error and finds no products yet.
    EXPECT_EQ(indexed("a'b&c"), 0);
}

} // namespace

namespace {

// A file named hhpic under tmp stops the picture folder from being made there.
TEST_F(ClientTest, APictureFolderThatCannotBeMadeLeavesOnlyThePicturesOut)
{
    // A file stands where the picture folder should be made.
    {
        QFile blocker(dir.file("tmp/hhpic"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    auto w = start();
    // Exactly one message, and it must say the product pictures will not show.
    ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("商品图片将不显示"))) << messages[0].toStdString();
    // Start-up went on past the folder: the account is asked for and arrives.
    QTRY_VERIFY_WITH_TIMEOUT(!w->session().acct_user.isEmpty(), 15000);

    // From the start page, then the same word again from the search view.
    type(child<QLineEdit>(*w, "start_word_edit"), "ipod");
    // Each button is found when it is on screen: the search view is made when first shown.
    for (const char* name : {"start_search_button", "search_button"}) {
        QPushButton* button = child<QPushButton>(*w, name);
        // Keeps the name as a std::string for the failure output below.
        const std::string which = name;
        click(button);
        // The page loader is the search view's, made with it; its page arrives later.
        QSignalSpy completed(child<PageHolder>(*w, "search_page"), &PageHolder::document_complete);
        QTRY_VERIFY_WITH_TIMEOUT(completed.count() >= 1, 15000);
        EXPECT_GT(child<GridModel>(*w, "results_model")->rowCount(), 0) << which;
        EXPECT_TRUE(w->status_text().startsWith(QStringLiteral("本次搜索结果有: "))) << which;
        EXPECT_FALSE(child<ProgressPanel>(*w, "progress_panel")->isVisible()) << which;
    }
    // Told once, not once a page or once a row.
    EXPECT_EQ(messages.size(), 1) << messages.join('|').toStdString();
}

// A favourite delete is sent, then the user returns to the search view before its answer; the
// answer must not be taken for a search page.
TEST_F(ClientTest, ADeleteAnsweredAfterGoingBackToTheSearchIsNotReadAsASearchPage)
{
    auto w = start();
    QTRY_VERIFY_WITH_TIMEOUT(!w->session().acct_user.isEmpty(), 15000);
    PageHolder* search_page = nullptr;
    // The favourites grid's rows, once the listing view is built.
    auto favourites = [&] {
        const auto* model = w->findChild<GridModel*>("favourites_model");
        return model ? model->rowCount() : -1;
    };
    // Returns the stored count text for the word, or an empty string when the word has no row.
    auto searches_of = [&](const QString& word) {
        auto db = Database::open(db_path, password());
        hh::testing::StoredRows q(*db, QStringLiteral("select * from %1").arg(word_table::name));
        const int row = q.find(word_table::word, word);
        return row >= 0 ? q.text_at(row, word_table::count) : QString();
    };

    // A search, one of its offers made a favourite, the favourites listed.
    {
        type(child<QLineEdit>(*w, "start_word_edit"), "ipod");
        click(child<QPushButton>(*w, "start_search_button"));
        // The search view, with its page loader, is made by the first search.
        search_page = child<PageHolder>(*w, "search_page");
        QSignalSpy searched(search_page, &PageHolder::document_complete);
        QTRY_VERIFY_WITH_TIMEOUT(searched.count() >= 1, 15000);
    }
    const GridModel* results = child<GridModel>(*w, "results_model");
    ASSERT_GT(results->rowCount(), 0);
    // Emitting cell_clicked directly on the favourite-state column of row 0 makes that offer a
    // favourite.
    emit child<DataGrid>(*w, "results_grid")->cell_clicked(0, QString(results_table::favourite_state));
    QTRY_VERIFY_WITH_TIMEOUT(messages.contains(QStringLiteral("当前选择的商品点击收藏成功！")), 15000);
    click(child<QToolButton>(*w, "favourites_button"));
    QTRY_VERIFY_WITH_TIMEOUT(favourites() == 1, 15000);

    // The word's count and the row count are taken now to prove that nothing afterwards reads a
    // search page.
    const QString searched = searches_of("ipod");
    const int rows = results->rowCount();
    messages.clear();
    QSignalSpy read_in_search_page(search_page, &PageHolder::document_complete);
    // favourite_requests may not exist; the spy on its answered signal is made only if it does,
    // and the wait accepts either signal.
    QObject* delete_requests = w->findChild<QObject*>("favourite_requests");
    std::unique_ptr<QSignalSpy> delete_answered;
    if (delete_requests)
        delete_answered = std::make_unique<QSignalSpy>(delete_requests, SIGNAL(answered(bool)));
    // Delete, and back to the search view before the answer can arrive.
    emit child<DataGrid>(*w, "favourites_grid")->cell_clicked(0, QString(favourites_table::delete_text));
    // Switching views right after the delete lets the answer arrive while the search view shows.
    click(child<QToolButton>(*w, "search_view_button"));
    const QString status = w->status_text();
    QTRY_VERIFY_WITH_TIMEOUT(read_in_search_page.count() >= 1 || (delete_answered && delete_answered->count() >= 1),
                             15000);

    // An unchanged count, row total and status show the answer was not handled as a search result.
    EXPECT_EQ(searches_of("ipod"), searched);
    EXPECT_EQ(results->rowCount(), rows);
    EXPECT_EQ(w->status_text(), status);
    // The only message is the delete confirmation question.
    EXPECT_EQ(messages, QStringList({QStringLiteral("确定删除当前选择的收藏商品吗？ ")}));
    // The service deleted it, so it is gone here too.
    EXPECT_EQ(favourites(), 0);
}

// Each case writes bytes that are not a usable database; the thrown text must name the path, the
// problem and hhbj-mkdb, and the file must be left as it was.
TEST_F(ClientTest, AnUnusableDatabaseEndsCreationNamingFileProblemAndRemedyAndStaysUnwritten)
{
    const struct {
        QByteArray bytes;
        const char* problem;
    } cases[] = {{"", "0 字节"}, {"someone's notes", "不是本程序的数据库"}};
    for (const auto& c : cases) {
        QFile file(db_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        try {
            MainWindow w;
            // ADD_FAILURE instead of FAIL lets the loop go on to the other case.
            ADD_FAILURE() << "a window over " << c.problem;
        } catch (const std::exception& e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.contains(db_path) && text.contains(QString::fromUtf8(c.problem)) && text.contains("hhbj-mkdb"))
                << e.what();
        }
        // Reopened for reading after the failed start to compare the bytes.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.bytes);
        // No write-ahead log file next to the database means it was never opened for writing.
        EXPECT_FALSE(QFile::exists(db_path + "-wal"));
    }
}

// Settings and favourites tables are replaced with one-column versions, so start-up fails on the
// missing version field while the window stays usable.
TEST_F(ClientTest, AFailedStartUpLeavesAWorkingWindow)
{
    {
        // The five tables are there, so the file passes the check; two lack a field.
        auto db = Database::open(db_path, password());
        db->exec(QStringLiteral("drop table %1").arg(settings_table::name));
        db->exec(QStringLiteral("create table %1 (%2 TEXT)").arg(settings_table::name, settings_table::account_user));
        db->exec(QStringLiteral("insert into %1 values ('x')").arg(settings_table::name));
        db->exec(QStringLiteral("drop table %1").arg(favourites_table::name));
        db->exec(QStringLiteral("create table %1 (%2 TEXT)").arg(favourites_table::name, favourites_table::favourite_id));
    }
    auto w = start();
    // One message, naming the missing version field in the engine's "no such" wording.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("no such")) && messages[0].contains(settings_table::version))
        << messages[0].toStdString();
    EXPECT_EQ(w->frameGeometry().size(), QSize(1020, 700));
    messages.clear();
    // A search still reads its page instead of bringing the program down.
    click(child<QLabel>(*w, "hot_word_44"));
    // The search view, with its page loader, is made by the first search.
    QSignalSpy completed(child<PageHolder>(*w, "search_page"), &PageHolder::document_complete);
    ASSERT_TRUE(hh::testing::wait_until([&] { return completed.count() >= 1; }, 15000));
    EXPECT_GT(child<GridModel>(*w, "results_model")->rowCount(), 0);
    // The favourites are read when first shown: the list that cannot be read is told then,
    // and the window goes on.
    messages.clear();
    click(child<QToolButton>(*w, "favourites_button"));
    // The favourites are read on first showing, so the error arrives only now, as one message
    // within 5000 ms.
    ASSERT_TRUE(hh::testing::wait_until([&] { return messages.size() == 1; }, 5000)) << messages.join('|').toStdString();
    EXPECT_NE(messages[0].indexOf(QStringLiteral("no such column: ")), -1) << messages[0].toStdString();
    EXPECT_TRUE(child<QFrame>(*w, "listing_view")->isVisible());
    // After that failure, switching views still works.
    click(child<QToolButton>(*w, "search_view_button"));
    EXPECT_TRUE(child<QFrame>(*w, "search_view")->isVisible());
}

// A click whose handler fails reports the engine error once, and later clicks still work.
TEST_F(ClientTest, AFailingClickShowsTheErrorAndTheWindowGoesOn)
{
    auto w = start();
    // The first run's account and version pages write to the database; let them finish.
    ASSERT_TRUE(hh::testing::wait_until([&] { return !w->session().acct_user.isEmpty() && !w->session().aff_union.isEmpty(); }, 15000));
    {
        // The result table goes behind the window's back, so the search cannot empty it.
        auto db = Database::open(db_path, password());
        // With the results table gone, the search's emptying of it fails.
        db->exec(QStringLiteral("drop table %1").arg(results_table::name));
    }
    type(child<QLineEdit>(*w, "start_word_edit"), "ipod");
    click(child<QPushButton>(*w, "start_search_button"));
    // One message naming the missing table.
    ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
    EXPECT_NE(messages[0].indexOf(QStringLiteral("no such table: %1").arg(results_table::name)), -1) << messages[0].toStdString();
    EXPECT_TRUE(w->isVisible());

    // The failure ended only that handler: the next click works as ever.
    messages.clear();
    click(child<QToolButton>(*w, "favourites_button"));
    EXPECT_TRUE(child<QFrame>(*w, "listing_view")->isVisible());
    // The favourites click after the failure sets the status as usual.
    EXPECT_EQ(w->status_text(), QStringLiteral("当前操作: 商品收藏夹"));
}

} // namespace
