// The desktop habits of the main window: Enter in the search boxes, word suggestions and
// their history, the grids' row menus, export, target prices, the window's keys and the
// price-drop watch, all driven through the real window against the bundled service.
#include "shell/alert_settings_dialog.h"
#include "shell/dialog_seam.h"
#include "shell/grid_export.h"
#include "shell/target_price_dialog.h"
#include "shell/main_window.h"
#include "shell/preferences_window.h"
#include "testing/loopback_server.h"
#include "shell/message_box.h"
#include "shell/tests/client_fixture.h"
#include "views/grid_model.h"

#include "history/price_chart_window.h"
#include "platform/browser_launcher.h"
#include "platform/page_holder.h"
#include "platform/price_text.h"
#include "settings/service_address.h"
#include "store/database.h"
#include "store/favourites_table.h"
#include "testing/stored_rows.h"
#include "store/results_table.h"
#include "store/word_table.h"
#include "views/data_grid.h"
#include "views/grid_roles.h"
#include "views/preview_panel.h"
#include "watch/price_watch.h"
#include "watch/alert_rules.h"
#include "watch/target_prices.h"

#include <atomic>

#include <QAction>
#include <httplib.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QContextMenuEvent>
#include <QAbstractItemView>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStringListModel>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

#include <optional>

using namespace hh;

namespace {

// Every address the window asks the browser to open, in order.
class RecordingBrowser : public BrowserLauncher {
public:
    // Keeps a reference to the caller's list rather than a copy, so every address the window opens
    // lands in the fixture's `opened`. The list must outlive the launcher, which holds for the
    // fixture member because each window is a local of the test body.
    explicit RecordingBrowser(QStringList& opened) : opened_(opened) {}
    // Only records the address, in call order; nothing is launched. Tests compare what the window
    // opened through `opened`.
    void open(const QString& url) override { opened_ << url; }

private:
    QStringList& opened_;
};

// Replaces the save-file and alert-settings dialogs through their seams, so no modal dialog blocks
// a test. Each request is recorded and answered with whatever `save_answer` or `alert_answer`
// holds at the moment of the call, so a test sets the answer before it chooses the menu entry.
class DesktopHabits : public ClientFixture {
protected:
    // The base set-up runs first; the seam handlers are installed on top of it and capture `this`,
    // which is why TearDown clears them.
    void SetUp() override
    {
        ClientFixture::SetUp();
        // `save_answer` is read at each call, not when the handler is installed. Its nullopt
        // answers as a cancelled dialog; the export cases rely on this.
        FileDialogSeam::set_handler([this](const SaveFileRequest& r) {
            save_requests << r;
            return save_answer;
        });
        // Same pattern as the save seam. A nullopt `alert_answer` is a cancelled dialog, which
        // `typed_target` produces for the cancel case.
        AlertSettingsSeam::set_handler([this](const AlertSettingsRequest& r) {
            alert_requests << r;
            return alert_answer;
        });
    }
    // The handlers are cleared before the base tear-down, so no dialog raised after the test
    // reaches a lambda holding a dangling `this`.
    void TearDown() override
    {
        FileDialogSeam::clear_handler();
        AlertSettingsSeam::clear_handler();
        ClientFixture::TearDown();
    }

    // Unlike `start()`, hands the window a RecordingBrowser. It then waits until the window is
    // exposed, active and has an account user. Activation matters because the key tests send keys
    // to the window. The checks are EXPECT, so a failed wait still returns the window.
    std::unique_ptr<MainWindow> start_active()
    {
        auto w = std::make_unique<MainWindow>(std::make_unique<RecordingBrowser>(opened));
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        EXPECT_TRUE(hh::testing::wait_until([&] { return !w->session().acct_user.isEmpty(); }, 15000));
        return w;
    }

    // Types the word into the start page's box and presses Enter; waits for the rows.
    void search_from_start_page(MainWindow& w, const QString& word)
    {
        // Enter in the start page's box, not the button, starts the search.
        auto* edit = child<QLineEdit>(w, "start_word_edit");
        type(edit, word);
        QTest::keyClick(edit, Qt::Key_Return);
        // The search view, with its page loader, is made by the first search.
        QSignalSpy completed(child<PageHolder>(w, "search_page"), &PageHolder::document_complete);
        // The spy is made after Enter because the page holder only exists once the first search
        // has begun. The load ends later on the event loop, so the spy still sees it; `== 1`
        // counts only this search's page.
        ASSERT_TRUE(hh::testing::wait_until([&] { return completed.count() == 1; }, 15000));
        ASSERT_TRUE(w.status_text().startsWith(QStringLiteral("本次搜索结果有: "))) << w.status_text().toStdString();
        // More than three rows are required because callers use rows 0 to 3 of the results.
        ASSERT_GT(child<GridModel>(w, "results_model")->rowCount(), 3);
    }

    // Adds the first n results to the favourites by their cells and opens the favourites view.
    void favourites_from_results(MainWindow& w, int n)
    {
        // Each result row is favourited by clicking its favourite_state cell, one row at a time.
        auto* grid = child<DataGrid>(w, "results_grid");
        for (int r = 0; r < n; ++r) {
            // Messages are cleared before each click, so the wait below must see exactly one
            // success notice for this row and no stray message.
            messages.clear();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell_centre(grid, r, results_table::favourite_state));
            ASSERT_TRUE(hh::testing::wait_until([&] { return messages == QStringList{QStringLiteral("当前选择的商品点击收藏成功！")}; }, 10000)) << messages.join('|').toStdString();
        }
        messages.clear();
        click(child<QToolButton>(w, "favourites_button"));
        // Waits for the count n in the status, which holds only if the favourites list was empty
        // before this call.
        ASSERT_TRUE(hh::testing::wait_until([&] { return w.status_text() == QStringLiteral("您收藏的商品共有: %1 条记录").arg(n); }, 15000)) << w.status_text().toStdString();
    }

    // Field names are compared without case. It throws rather than returning -1 because its result
    // is used inside expressions where an ASSERT cannot stop the test; gtest reports the exception
    // as a failure.
    static int column_of(const DataGrid* grid, QLatin1String field)
    {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->field_of(c).compare(field, Qt::CaseInsensitive) == 0)
                return c;
        throw std::runtime_error("no column for " + QString(field).toStdString());
    }

    // The point is in viewport coordinates, which is what the mouse clicks on `grid->viewport()`
    // expect.
    static QPoint cell_centre(const DataGrid* grid, int row, QLatin1String field)
    {
        return grid->visualRect(grid->model()->index(row, column_of(grid, field))).center();
    }

    // The open menu of that name under parent; null when none shows.
    static QMenu* shown_menu(const QObject& parent, const QString& name)
    {
        // The search is recursive and only a visible menu counts, so a closed menu of the same
        // name still lying under parent is skipped.
        for (QMenu* menu : parent.findChildren<QMenu*>(name))
            if (menu->isVisible())
                return menu;
        return nullptr;
    }

    // Key presses for each character, also those no key of a US keyboard gives.
    static void press_keys(QLineEdit* edit, const QString& text)
    {
        // ASCII characters go through `keyClick` as keys. Any other character, such as the "冰"
        // case, is sent as a key event with Key_unknown carrying the text. The line edit inserts
        // it and the completer updates as it would for typing.
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(edit, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // A right click at a point of the control: the press and release, and the context-menu
    // request the desktop sends with them.
    static void right_click(QWidget* control, QPoint at)
    {
        // A mouse click alone does not make the context-menu event under QTest. The request the
        // desktop would send is built and sent explicitly, with the global position mapped from
        // the control.
        QTest::mouseMove(control, at);
        QTest::mouseClick(control, Qt::RightButton, {}, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, control->mapToGlobal(at));
        QApplication::sendEvent(control, &request);
    }

    // A right click on the row; the row menu that opens.
    static QMenu* open_row_menu(DataGrid* grid, int row)
    {
        // The pointer goes to the product_name cell of the row. A failed wait returns null after a
        // failed EXPECT, so callers ASSERT_NE on it before use.
        right_click(grid->viewport(), cell_centre(grid, row, results_table::product_name));
        QMenu* menu = nullptr;
        EXPECT_TRUE(hh::testing::wait_until([&] { return (menu = shown_menu(*grid, "row_menu")) != nullptr; }, 5000));
        return menu;
    }

    // Separators are skipped, so the lists in the tests name only the entries' object names.
    static QStringList action_names(const QMenu& menu)
    {
        QStringList names;
        for (const QAction* a : menu.actions())
            if (!a->isSeparator())
                names << a->objectName();
        return names;
    }

    // Clicks the entry as a person does; the menu closes.
    static void choose(QMenu* menu, const char* action_name)
    {
        // The ASSERTs only return from this helper on failure; the test goes on. The click lands
        // at the entry's own geometry so the menu triggers it as it would for a person, and the
        // wait makes sure the menu has closed before the caller continues.
        QAction* action = menu->findChild<QAction*>(action_name);
        ASSERT_NE(action, nullptr) << action_name;
        ASSERT_TRUE(action->isEnabled()) << action_name;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        ASSERT_TRUE(hh::testing::wait_until([&] { return !menu->isVisible(); }, 5000));
    }

    // The window's browser launches, in order. Cleared by tests before each check that counts
    // them.
    QStringList opened;
    // Every save-file request the window made, holding the suggested path and filter.
    QList<SaveFileRequest> save_requests;
    // The file the stubbed dialog returns; nullopt answers as cancelled.
    std::optional<QString> save_answer;
    // Every alert-settings request, holding the product name and the fields the dialog opened on.
    QList<AlertSettingsRequest> alert_requests;
    // The fields the stubbed dialog returns as typed; nullopt answers as cancelled.
    std::optional<AlertSettingsFields> alert_answer;
};

// Enter and the search button

TEST_F(DesktopHabits, EnterInEitherSearchBoxSearchesAsTheButtonDoes)
{
    auto w = start_active();
    struct Case {
        const char* box;
        const char* word;
    };
    // The second case has spaces around the word, so it checks that the box and the address use
    // the trimmed word.
    const Case cases[] = {{"start_word_edit", "ipod"}, {"word_edit", " iphone5 "}};
    for (const Case& c : cases) {
        auto* edit = child<QLineEdit>(*w, c.box);
        ASSERT_TRUE(edit->isVisible()) << c.box;
        type(edit, c.word);
        QTest::keyClick(edit, Qt::Key_Return);
        // The search view, with its page loader, is made by the first search.
        auto* search_page = child<PageHolder>(*w, "search_page");
        // A new spy for each case. The page holder already exists in the second case, so `== 1`
        // counts that case's own page only.
        QSignalSpy completed(search_page, &PageHolder::document_complete);
        // For example " iphone5 " becomes "iphone5", which must then appear as "word=iphone5&u="
        // in the loaded address.
        const QString word = QString::fromUtf8(c.word).trimmed();
        EXPECT_TRUE(child<QFrame>(*w, "search_view")->isVisible()) << c.box;
        EXPECT_EQ(child<QLineEdit>(*w, "word_edit")->text(), word) << c.box;
        EXPECT_TRUE(search_page->last_url().contains("word=" + word.toUtf8() + "&u=")) << c.box;
        ASSERT_TRUE(hh::testing::wait_until([&] { return completed.count() == 1; }, 15000));
        // The count in the status must equal the rows the results model holds once the page is
        // read.
        EXPECT_EQ(w->status_text(), QStringLiteral("本次搜索结果有: %1 条记录")
                                        .arg(child<GridModel>(*w, "results_model")->rowCount()))
            << c.box;
        EXPECT_GT(child<GridModel>(*w, "results_model")->rowCount(), 0) << c.box;
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// Word suggestions and their history

class WordHistory : public DesktopHabits {
protected:
    // Seeds the search history with word and count pairs. The counts are bound as text parameters.
    // Two words share the count 3 so that the order of ties can be checked.
    void seed_words()
    {
        // A connection of its own, separate from the window's, so the rows are in the file before
        // the window reads them.
        auto db = Database::open(db_path, password());
        const char* const words[][2] = {{"iphone5", "3"}, {"ipod", "5"}, {"ipad2", "1"}, {"电冰箱", "2"},
                                        {"iPhone4", "3"}, {"50% off", "1"}};
        for (const auto& w : words)
            db->exec(QStringLiteral("insert into %1 (%2, %3) values (?, ?)")
                         .arg(word_table::name, word_table::word, word_table::count),
                     {QString::fromUtf8(w[0]), QString::fromLatin1(w[1])});
    }
    // Counts the history rows through a fresh connection, so it sees what the window has written
    // or deleted.
    int stored_words()
    {
        auto db = Database::open(db_path, password());
        hh::testing::StoredRows q(*db, QStringLiteral("select * from %1").arg(word_table::name));
        return q.record_count();
    }
    // Reads the suggestion list the window put into the completer's string-list model, in its
    // order.
    static QStringList offered(const QLineEdit* edit)
    {
        return qobject_cast<QStringListModel*>(edit->completer()->model())->stringList();
    }
};

// The cases check matching and order. Matching ignores case, finds the typed text anywhere in the
// word, and treats "%" as a plain character. For "ip" the result is ipod (5), then iPhone4 and
// iphone5 (both 3, the later-inserted first), then ipad2 (1).
TEST_F(WordHistory, BothBoxesSuggestEarlierWordsAsTheUserTypes)
{
    seed_words();
    auto w = start_active();
    struct Case {
        const char* box;
        const char* completer;
        const char* typed;
        QStringList expected;   // most searched first, then the later one
    };
    const Case cases[] = {
        {"start_word_edit", "start_word_completer", "ip", {"ipod", "iPhone4", "iphone5", "ipad2"}},
        {"start_word_edit", "start_word_completer", "PHONE", {"iPhone4", "iphone5"}},
        {"start_word_edit", "start_word_completer", "冰", {QStringLiteral("电冰箱")}},
        {"start_word_edit", "start_word_completer", "%", {"50% off"}},
        {"start_word_edit", "start_word_completer", "nothing like it", {}},
    };
    for (const Case& c : cases) {
        auto* edit = child<QLineEdit>(*w, c.box);
        EXPECT_EQ(edit->completer(), child<QCompleter>(*w, c.completer));
        edit->clear();
        press_keys(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(offered(edit), c.expected) << c.typed;
        QAbstractItemView* popup = edit->completer()->popup();
        // The popup shows exactly when there is something to offer; for "nothing like it" it stays
        // hidden.
        EXPECT_EQ(popup->isVisible(), !c.expected.isEmpty()) << c.typed;
        if (popup->isVisible()) {
            EXPECT_EQ(popup->model()->rowCount(), c.expected.size()) << c.typed;
        }
        // Escape goes to the popup when it shows and to the box otherwise, so each case starts
        // with no popup open.
        QTest::keyClick(popup->isVisible() ? static_cast<QWidget*>(popup) : edit, Qt::Key_Escape);
    }

    // The search view's box offers the same, and a word chosen from the list is searched.
    search_from_start_page(*w, "ipad2");
    auto* word_edit = child<QLineEdit>(*w, "word_edit");
    word_edit->clear();
    QTest::keyClicks(word_edit, "pho");
    EXPECT_EQ(offered(word_edit), (QStringList{"iPhone4", "iphone5"}));
    QAbstractItemView* popup = word_edit->completer()->popup();
    ASSERT_TRUE(hh::testing::wait_until([&] { return popup->isVisible(); }, 5000));
    // Down picks the first suggestion, iPhone4, and Return searches it. The check is on the
    // address the search page loads.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    auto* search_page = child<PageHolder>(*w, "search_page");
    ASSERT_TRUE(hh::testing::wait_until([&] { return search_page->last_url().contains("word=iPhone4&u="); }, 5000))
        << search_page->last_url().toStdString();
}

// Three runs: refused on the start box, confirmed on the start box, confirmed on the search view's
// box. Each run seeds the history, opens a window and empties the table at its end, so runs do not
// see each other's words.
TEST_F(WordHistory, TheBoxMenuClearsTheHistoryOnceConfirmed)
{
    struct Case {
        const char* box;
        bool confirmed;
    };
    // The Case is copied, so the handler below can capture it by reference for the whole run.
    for (const Case c : {Case{"start_word_edit", false}, Case{"start_word_edit", true}, Case{"word_edit", true}}) {
        seed_words();
        auto w = start_active();
        // The run's first page (the account) may have counted a word of its own.
        const int before = stored_words();
        // The search view's box is only shown after its view button is clicked.
        if (QByteArray(c.box) == "word_edit")
            click(child<QToolButton>(*w, "search_view_button"));
        auto* edit = child<QLineEdit>(*w, c.box);
        edit->clear();
        QTest::keyClicks(edit, "ip");
        ASSERT_FALSE(offered(edit).isEmpty());
        // The popup is closed so the right click below lands on the box, not on the popup.
        QTest::keyClick(edit->completer()->popup(), Qt::Key_Escape);

        // The confirmation question is answered with the run's `confirmed` flag and its text is
        // recorded for the check below.
        MessageSeam::set_handler([&](const MessageRequest& r) {
            messages << r.text;
            return c.confirmed;
        });
        messages.clear();
        right_click(edit, QPoint(10, 5));
        QMenu* menu = nullptr;
        ASSERT_TRUE(hh::testing::wait_until([&] { return (menu = shown_menu(*edit, "word_menu")) != nullptr; }, 5000));
        // The box's own entries stay (cut, copy, paste …) beside the new one.
        EXPECT_GT(menu->actions().size(), 3);
        EXPECT_EQ(menu->findChild<QAction*>("clear_history_action")->text(), QStringLiteral("清除搜索历史"));
        // The question is asked in both runs; only a yes empties the table.
        choose(menu, "clear_history_action");
        EXPECT_EQ(messages, QStringList{QStringLiteral("确定清除全部搜索历史吗？")}) << c.box;
        // A refused clear must leave the count found before the menu was opened, account word
        // included.
        EXPECT_EQ(stored_words(), c.confirmed ? 0 : before) << c.box;
        edit->clear();
        QTest::keyClicks(edit, "ip");
        // With the history gone, "ip" offers nothing; a refused clear still offers words.
        EXPECT_EQ(offered(edit).isEmpty(), c.confirmed) << c.box;
        if (edit->completer()->popup()->isVisible())
            QTest::keyClick(edit->completer()->popup(), Qt::Key_Escape);

        if (c.confirmed) {
            EXPECT_EQ(w->status_text(), QStringLiteral("搜索历史已清除"));
            // With no history the entry is there but cannot be chosen.
            right_click(edit, QPoint(10, 5));
            ASSERT_TRUE(hh::testing::wait_until([&] { return (menu = shown_menu(*edit, "word_menu")) != nullptr; }, 5000));
            EXPECT_FALSE(menu->findChild<QAction*>("clear_history_action")->isEnabled());
            menu->close();
            // The history starts again with the next search, counted once.
            type(edit, "ipod");
            QTest::keyClick(edit, Qt::Key_Return);
            ASSERT_TRUE(hh::testing::wait_until([&] { return w->status_text().startsWith(QStringLiteral("本次搜索结果有: ")); }, 15000));
            // A single row: the one just searched word, counted once.
            EXPECT_EQ(stored_words(), 1);
        }
        // Restored to the fixture's always-yes handler. It captures only `this`, so nothing points
        // at the loop's Case after the run ends.
        MessageSeam::set_handler([this](const MessageRequest& r) {
            messages << r.text;
            return true;
        });
        {
            // Empties the history so the next run's seed starts from an empty table and its
            // `before` count holds only that run's words.
            auto db = Database::open(db_path, password());
            db->exec(QStringLiteral("delete from %1").arg(word_table::name));
        }
    }
}

// Row menus

TEST_F(DesktopHabits, ResultRowMenuDoesWhatTheCellsDo)
{
    auto w = start_active();
    search_from_start_page(*w, "iphone5");
    auto* grid = child<DataGrid>(*w, "results_grid");
    const GridModel* results = child<GridModel>(*w, "results_model");

    // Row 1 rather than 0 so the check on the current row shows that the right click moved it.
    QMenu* menu = open_row_menu(grid, 1);
    ASSERT_NE(menu, nullptr);
    // Eight entries in this order for a result row. Favourites get a different list.
    EXPECT_EQ(action_names(*menu), (QStringList{"open_product_action", "comparison_action", "add_favourite_action",
                                                "copy_link_action", "copy_name_action", "big_picture_action",
                                                "price_history_action", "export_action"}));
    // The row under the pointer became the current row.
    EXPECT_EQ(grid->currentIndex().row(), 1);
    menu->close();

    // An entry opens what a click on its cell opens, for the row under the pointer.
    struct SameAsCell {
        const char* action;
        QLatin1String field;
    };
    // For each entry, the menu on row 2 and a click on the matching cell of row 2 must open the
    // same address, two opens in all.
    for (const SameAsCell c : {SameAsCell{"open_product_action", results_table::product_name},
                               SameAsCell{"comparison_action", results_table::comparison_text}}) {
        opened.clear();
        choose(open_row_menu(grid, 2), c.action);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell_centre(grid, 2, c.field));
        ASSERT_EQ(opened.size(), 2) << c.action;
        EXPECT_EQ(opened[0], opened[1]) << c.action;
    }
    // After the loop, `opened` holds the comparison case. Its address must be the comparison page
    // built from the service host and row 2's product name.
    EXPECT_EQ(opened[0], address::comparison_page(service.host(), results->field_text(2, results_table::product_name)));

    // The copies take the row's whole link and name.
    struct Copy {
        const char* action;
        QLatin1String field;
        QString status;
    };
    for (const Copy& c : {Copy{"copy_link_action", results_table::product_link, QStringLiteral("商品链接已复制")},
                         Copy{"copy_name_action", results_table::product_name, QStringLiteral("商品名称已复制")}}) {
        // The clipboard is emptied first so a copy that did nothing cannot pass. The non-empty
        // check stops the case where both sides are empty.
        QGuiApplication::clipboard()->clear();
        choose(open_row_menu(grid, 3), c.action);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), results->field_text(3, c.field)) << c.action;
        EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty()) << c.action;
        EXPECT_EQ(w->status_text(), c.status);
    }

    // The large picture shows, and Esc hides it.
    auto* preview = child<PreviewPanel>(*w, "preview_panel");
    choose(open_row_menu(grid, 0), "big_picture_action");
    ASSERT_TRUE(hh::testing::wait_until([&] { return preview->isVisible(); }, 10000));
    // Esc goes to the active window. The main window is made active again before the key in case
    // the preview took activation.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(preview->isVisible());

    // Adding goes through the service as the cell's click does; then the entry is off.
    messages.clear();
    choose(open_row_menu(grid, 1), "add_favourite_action");
    // The cell shows its new state at once; the service's confirmation arrives later as the notice
    // awaited below.
    EXPECT_EQ(results->field_text(1, results_table::favourite_state), QStringLiteral("已收藏"));
    ASSERT_TRUE(hh::testing::wait_until([&] { return messages == QStringList{QStringLiteral("当前选择的商品点击收藏成功！")}; }, 10000)) << messages.join('|').toStdString();
    menu = open_row_menu(grid, 1);
    ASSERT_NE(menu, nullptr);
    // Once a row is a favourite, its add entry stays in the menu but is disabled.
    EXPECT_FALSE(menu->findChild<QAction*>("add_favourite_action")->isEnabled());
    menu->close();
}

TEST_F(DesktopHabits, FavouriteRowMenuDeletesAndSetsTargets)
{
    auto w = start_active();
    search_from_start_page(*w, "ipod");
    favourites_from_results(*w, 2);
    auto* grid = child<DataGrid>(*w, "favourites_grid");
    const GridModel* favourites = child<GridModel>(*w, "favourites_model");

    // Two favourites are made first so that, after one is deleted below, the remaining row can be
    // checked.
    QMenu* menu = open_row_menu(grid, 0);
    ASSERT_NE(menu, nullptr);
    // Nine entries: delete in place of add, and the alert-settings entry before export.
    EXPECT_EQ(action_names(*menu),
              (QStringList{"open_product_action", "comparison_action", "delete_favourite_action", "copy_link_action",
                           "copy_name_action", "big_picture_action", "price_history_action", "alert_settings_action",
                           "export_action"}));
    menu->close();

    // Below the rows only the export is offered.
    const QPoint below(grid->viewport()->width() / 2, grid->rowViewportPosition(1) + grid->rowHeight(1) + 20);
    ASSERT_LT(below.y(), grid->viewport()->height());
    right_click(grid->viewport(), below);
    ASSERT_TRUE(hh::testing::wait_until([&] { return (menu = shown_menu(*grid, "row_menu")) != nullptr; }, 5000));
    EXPECT_EQ(action_names(*menu), QStringList{"export_action"});
    EXPECT_TRUE(menu->findChild<QAction*>("export_action")->isEnabled());
    menu->close();

    for (const char* action : {"open_product_action", "comparison_action"}) {
        opened.clear();
        choose(open_row_menu(grid, 1), action);
        // The cell clicked for each entry: product_name for opening the product, comparison_text
        // for the comparison.
        const QLatin1String field = QByteArray(action) == "open_product_action" ? favourites_table::product_name
                                                                               : favourites_table::comparison_text;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell_centre(grid, 1, field));
        ASSERT_EQ(opened.size(), 2) << action;
        EXPECT_EQ(opened[0], opened[1]) << action;
    }

    // Target prices: what the user types decides what is stored.
    const QString id = favourites->field_text(0, favourites_table::favourite_id);
    const QString name = favourites->field_text(0, favourites_table::product_name);
    // Reads the stored target through a fresh connection, as a whole number of hundredths. For
    // example 199.5 is stored as 19950.
    auto target = [&]() -> std::optional<qint64> {
        auto db = Database::open(db_path, password());
        return TargetPrices(*db).get(id);
    };
    // Sends a tool-tip help event to the current_price cell. It returns the shown text, or empty
    // when none shows, and hides the tip so the next call starts clean.
    auto tip = [&] {
        const QPoint at = cell_centre(grid, 0, favourites_table::current_price);
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &help);
        const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return text;
    };
    // Just stored: the service gives the lowest and highest since then, both the price now.
    const QString now = favourites->field_text(0, favourites_table::current_price);
    // Both lines use the same %1, because just after storing, the lowest and highest prices are
    // both the price now.
    const QString since_stored = QStringLiteral("收藏后最低价：%1\n收藏后最高价：%1").arg(price_text(now));
    ASSERT_FALSE(now.isEmpty());
    EXPECT_EQ(tip(), since_stored);
    struct Case {
        std::optional<QString> typed;   // nullopt: cancelled
        QString shown_before;           // what the box held when it opened
        std::optional<qint64> stored;
        QString message;                // the notice, if any
    };
    // The cases chain, each starting from what the one before stored. "199.5" stores 19950 into an
    // empty box. "abc", "-5" and "1.999" are refused with their notice and leave 19950, as does
    // cancel. "￥ 88" stores 8800. Blanks clear the target, starting from a box that showed "88".
    const Case cases[] = {
        {QStringLiteral("199.5"), QString(), 19950, QString()},
        {QStringLiteral("abc"), QStringLiteral("199.5"), 19950, QStringLiteral("“abc”不是价格。请只输入数字，例如 199 或 199.50。")},
        {QStringLiteral("-5"), QStringLiteral("199.5"), 19950, QStringLiteral("目标价不能是负数。")},
        {QStringLiteral("1.999"), QStringLiteral("199.5"), 19950, QStringLiteral("目标价最多两位小数（精确到分），例如 199.99。")},
        {std::nullopt, QStringLiteral("199.5"), 19950, QString()},
        {QStringLiteral("￥ 88"), QStringLiteral("199.5"), 8800, QString()},
        {QStringLiteral("  "), QStringLiteral("88"), std::nullopt, QString()},
    };
    // A nullopt answers the dialog as cancelled. Any text becomes fields with only the target set
    // and the rest left at their defaults.
    auto typed_target = [](const std::optional<QString>& text) -> std::optional<AlertSettingsFields> {
        if (!text)
            return std::nullopt;
        AlertSettingsFields f;
        f.target = *text;
        return f;
    };
    for (const Case& c : cases) {
        alert_requests.clear();
        messages.clear();
        alert_answer = typed_target(c.typed);
        choose(open_row_menu(grid, 0), "alert_settings_action");
        // Exactly one dialog per choice of the entry.
        ASSERT_EQ(alert_requests.size(), 1);
        EXPECT_EQ(alert_requests[0].product_name, name);
        EXPECT_EQ(alert_requests[0].fields.target, c.shown_before) << c.typed.value_or("(cancel)").toStdString();
        EXPECT_EQ(target(), c.stored) << c.typed.value_or("(cancel)").toStdString();
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }

    // A favourite with a target shows it over its current price.
    alert_answer = typed_target(QStringLiteral("88"));
    // The flags ride along with the target so the stored rule can be checked below.
    alert_answer->back_in_stock = true;
    alert_answer->daily_cap = 3;
    choose(open_row_menu(grid, 0), "alert_settings_action");
    EXPECT_EQ(w->status_text(), QStringLiteral("提醒设置已保存，目标价 ￥88.00"));
    // The target line goes above the since-stored lines. 88.00 is below the price now, so it is
    // not marked as reached.
    EXPECT_EQ(tip(), QStringLiteral("目标价：￥88.00\n") + since_stored);
    {
        auto db = Database::open(db_path, password());
        // The rule is read back from the file, not from the window.
        const AlertRule stored = AlertRules(*db).get(id);
        EXPECT_TRUE(stored.back_in_stock);
        EXPECT_EQ(stored.daily_cap, 3);
    }
    // The dialog opens on what is stored.
    alert_requests.clear();
    // The dialog must open on the stored 88 before this answer replaces it.
    alert_answer = typed_target(QStringLiteral("99999"));
    choose(open_row_menu(grid, 0), "alert_settings_action");
    ASSERT_EQ(alert_requests.size(), 1);
    EXPECT_TRUE(alert_requests[0].fields.back_in_stock);
    // 8800 is shown back in the box as "88".
    EXPECT_EQ(alert_requests[0].fields.target, "88");
    // 99999.00 is at or above the price now, so the tip marks it as reached.
    EXPECT_EQ(tip(), QStringLiteral("目标价：￥99999.00（已达到）\n") + since_stored);

    // Deleting asks as the cell does and takes the row away once the service has said so.
    const QString other = favourites->field_text(1, favourites_table::product_code);
    messages.clear();
    choose(open_row_menu(grid, 0), "delete_favourite_action");
    // The exact question, trailing space included, the same one a click on the cell asks.
    EXPECT_EQ(messages, QStringList{QStringLiteral("确定删除当前选择的收藏商品吗？ ")});
    // The row goes only after the service answers, so its removal is waited for. The row left must
    // be the other favourite.
    ASSERT_TRUE(hh::testing::wait_until([&] { return favourites->rowCount() == 1; }, 15000));
    EXPECT_EQ(favourites->field_text(0, favourites_table::product_code), other);
    EXPECT_EQ(w->status_text(), QStringLiteral("您收藏的商品共有: 1 条记录"));
}

// The dialog itself: a field that cannot be taken keeps it open with a message beside that
// field; OK closes it once every field can be taken, with what was typed.
TEST(AlertSettingsWindow, RefusesBadFieldsBesideThemAndReturnsWhatItShows)
{
    // The dialog alone, without a window. The request sets a target and the new_low flag, and the
    // dialog must open showing both.
    AlertSettingsRequest request;
    request.product_name = QStringLiteral("iPod nano");
    request.fields.target = "120";
    request.fields.new_low = true;
    AlertSettingsDialog dialog(request);
    dialog.show();
    auto* target = dialog.findChild<QLineEdit*>("target_edit");
    auto* min_drop = dialog.findChild<QLineEdit*>("min_drop_edit");
    auto* target_error = dialog.findChild<QLabel*>("target_error");
    auto* min_drop_error = dialog.findChild<QLabel*>("min_drop_error");
    auto* ok = dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok);
    // Every control is looked up by object name; one failed lookup stops the test before any use.
    ASSERT_TRUE(target && min_drop && target_error && min_drop_error && ok);
    EXPECT_EQ(target->text(), "120");
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("new_low_box")->isChecked());

    // Both fields are wrong at once. OK must keep the dialog open and show an error beside each
    // field.
    target->setText("12a");
    min_drop->setText("-3");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(target_error->isVisible());
    EXPECT_EQ(target_error->text(), QStringLiteral("“12a”不是价格。请只输入数字，例如 199 或 199.50。"));
    EXPECT_EQ(min_drop_error->text(), QStringLiteral("降价金额不能是负数。"));

    // An empty target is allowed and means no target. The other fields are now valid, so OK closes
    // and accepts.
    target->setText("");
    min_drop->setText("15");
    dialog.findChild<QCheckBox*>("back_in_stock_box")->setChecked(true);
    dialog.findChild<QSpinBox*>("daily_cap_spin")->setValue(2);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(target_error->isVisible());
    // "15" becomes 1500 hundredths. new_low comes through unchanged from the request because it
    // was never unticked.
    const AlertSettingsInput in = read_alert_settings(dialog.fields());
    EXPECT_EQ(in.target_fen, std::nullopt);
    EXPECT_EQ(in.rule.min_drop_fen, 1500);
    EXPECT_TRUE(in.rule.back_in_stock);
    EXPECT_TRUE(in.rule.new_low);
    EXPECT_EQ(in.rule.daily_cap, 2);
}

// Price history

TEST_F(DesktopHabits, PricesAndTheRowMenuOpenThePriceHistoryWindows)
{
    auto w = start_active();
    search_from_start_page(*w, "ipod");
    const GridModel* results = child<GridModel>(*w, "results_model");
    // Only the visible chart windows made directly under the main window.
    auto charts = [&] {
        QList<PriceChartWindow*> shown;
        for (auto* chart : w->findChildren<PriceChartWindow*>("price_chart", Qt::FindDirectChildrenOnly))
            if (chart->isVisible())
                shown << chart;
        return shown;
    };
    // Matches the chart whose `bh()` equals the given offer number; null when none does.
    auto chart_of = [&](const QString& offer) -> PriceChartWindow* {
        for (auto* chart : charts())
            if (chart->bh() == offer)
                return chart;
        return nullptr;
    };
    auto* results_grid = child<DataGrid>(*w, "results_grid");
    const QString first = results->field_text(0, results_table::offer_number);
    const QString second = results->field_text(1, results_table::offer_number);

    // A click on a price: its offer's window, drawn from the service's history.
    QTest::mouseClick(results_grid->viewport(), Qt::LeftButton, {}, cell_centre(results_grid, 0, results_table::price));
    ASSERT_EQ(charts().size(), 1);
    PriceChartWindow* chart = chart_of(first);
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->isWindow());
    EXPECT_TRUE(chart->windowTitle().contains(results->field_text(0, results_table::product_name)));
    // The chart is drawn once the service's history has arrived.
    ASSERT_TRUE(hh::testing::wait_until([&] { return chart->state() == PriceChartWindow::State::Chart; }, 15000));
    // Its ranges switch, and each writes its lowest price: never above the price shown now.
    const double now = results->field_text(0, results_table::price).toDouble();
    for (const char* range : {"range_30", "range_90", "range_all", "range_180"}) {
        auto* button = chart->findChild<QPushButton*>(range);
        ASSERT_NE(button, nullptr) << range;
        click(button);
        const QString lowest = chart->findChild<QLabel*>("lowest")->text();
        ASSERT_TRUE(lowest.startsWith(QStringLiteral("最低价：￥"))) << range << ": " << lowest.toStdString();
        // The number is taken between "￥" and the first "（". For example a label "最低价：￥12.5（…）"
        // gives 12.5.
        EXPECT_LE(lowest.section(u'￥', 1).section(u'（', 0, 0).toDouble(), now) << range;
    }
    // The same offer again raises its window; another offer opens one more.
    QTest::mouseClick(results_grid->viewport(), Qt::LeftButton, {}, cell_centre(results_grid, 0, results_table::price));
    // The same offer raises its existing window rather than opening a second.
    EXPECT_EQ(charts().size(), 1);
    choose(open_row_menu(results_grid, 1), "price_history_action");
    EXPECT_EQ(charts().size(), 2);
    EXPECT_NE(chart_of(second), nullptr);
    // The pointer shows a hand over a price, as over the other cells that do something.
    const QPoint over_price = cell_centre(results_grid, 2, results_table::price);
    // The move event is also sent directly, so the viewport's handler sees a move over the price
    // cell and sets its cursor.
    QTest::mouseMove(results_grid->viewport(), over_price);
    QMouseEvent move(QEvent::MouseMove, QPointF(over_price), results_grid->viewport()->mapToGlobal(QPointF(over_price)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(results_grid->viewport(), &move);
    EXPECT_EQ(results_grid->viewport()->cursor().shape(), Qt::PointingHandCursor);

    // In the favourites both prices open the history of the favourite's offer.
    favourites_from_results(*w, 3);
    auto* favourites_grid = child<DataGrid>(*w, "favourites_grid");
    const GridModel* favourites = child<GridModel>(*w, "favourites_model");
    struct Case {
        int row;
        QLatin1String field;   // null: the row menu
    };
    // The stored price, the current price and the row menu each open the chart for the favourite's
    // offer_id.
    for (const Case& c : {Case{0, favourites_table::stored_price}, Case{1, favourites_table::current_price},
                          Case{2, QLatin1String()}}) {
        const QString offer = favourites->field_text(c.row, favourites_table::offer_id);
        if (c.field.isNull())
            choose(open_row_menu(favourites_grid, c.row), "price_history_action");
        else
            QTest::mouseClick(favourites_grid->viewport(), Qt::LeftButton, {}, cell_centre(favourites_grid, c.row, c.field));
        EXPECT_NE(chart_of(offer), nullptr) << c.row;
    }
    const qsizetype open_charts = charts().size();
    // At least three: a favourite's offer may match one already opened from the results, whose
    // window is then raised rather than added.
    EXPECT_GE(open_charts, 3);

    // Closing the main window closes them all.
    w->close();
    EXPECT_TRUE(charts().isEmpty());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(DesktopHabits, TheResultsMarkAnOfferAtItsHistoryLow)
{
    auto w = start_active();
    search_from_start_page(*w, "ipod");
    const GridModel* results = child<GridModel>(*w, "results_model");
    const QString cheaper = results->field_text(0, results_table::product_code);
    const QString dearer = results->field_text(1, results_table::product_code);
    // Far below anything it cost, and far above.
    ASSERT_EQ(service.command({"set-price", cheaper, "0.50"}), 0);
    ASSERT_EQ(service.command({"set-price", dearer, "99999.00"}), 0);
    // The search view already exists from the first search, so a spy made now counts only the
    // repeated search.
    QSignalSpy completed(child<PageHolder>(*w, "search_page"), &PageHolder::document_complete);
    click(child<QPushButton>(*w, "search_button"));
    ASSERT_TRUE(hh::testing::wait_until([&] { return completed.count() == 1; }, 15000));
    auto* grid = child<DataGrid>(*w, "results_grid");
    // Finds the row by product code, because the search again may order the rows differently. A
    // missing code fails the test and gives an invalid value.
    auto mark_of = [&](const QString& product_code) {
        for (int r = 0; r < results->rowCount(); ++r)
            if (results->field_text(r, results_table::product_code) == product_code)
                return grid->model()->index(r, column_of(grid, results_table::price)).data(CellMarkRole);
        ADD_FAILURE() << "no row for " << product_code.toStdString();
        return QVariant();
    };
    // The mark is a role on the price cell: one text for a price at its history low, and none
    // otherwise.
    EXPECT_EQ(mark_of(cheaper).toString(), QStringLiteral("历史低价"));
    EXPECT_FALSE(mark_of(dearer).isValid());
}

// Keys

TEST_F(DesktopHabits, KeysFindRefreshAndHide)
{
    auto w = start_active();
    // Ctrl+F: the box of the page on show; from a list view, the search view's box.
    QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier);
    // On the start page, Ctrl+F goes to the start page's box.
    EXPECT_TRUE(child<QLineEdit>(*w, "start_word_edit")->hasFocus());
    search_from_start_page(*w, "ipod");
    favourites_from_results(*w, 1);

    // F5 fetches the list on show again; on the search view it does nothing.
    struct Case {
        const char* view_button;   // null: stay
        bool fetches;
        QString status;
    };
    // Refresh on the favourites and on the price drops asks the service again; on the search view
    // it asks nothing.
    const Case cases[] = {
        {nullptr, true, QStringLiteral("您收藏的商品共有: 1 条记录")},
        {"price_drops_button", true, QStringLiteral("您收藏的商品共有降价通知: 0 条记录")},
        {"search_view_button", false, QString()},
    };
    for (const Case& c : cases) {
        if (c.view_button) {
            click(child<QToolButton>(*w, c.view_button));
            if (!c.status.isEmpty()) {
                ASSERT_TRUE(hh::testing::wait_until([&] { return w->status_text() == c.status; }, 15000)) << w->status_text().toStdString();
            }
        }
        // The service log is counted before the key so a new fetch shows as a larger count.
        const qsizetype before = service.log().count(QStringLiteral("ListAllMyFav.aspx"));
        // The status is cleared so the wait below needs a fresh write, even when the text is the
        // same as before.
        w->set_status(QString());
        QTest::keyClick(w.get(), Qt::Key_F5);
        if (c.fetches) {
            ASSERT_TRUE(hh::testing::wait_until([&] { return w->status_text() == c.status; }, 15000)) << w->status_text().toStdString();
            EXPECT_GT(service.log().count(QStringLiteral("ListAllMyFav.aspx")), before);
        } else {
            // Leaves a moment in which a fetch, if one were started, would reach the log.
            QTest::qWait(100);
            EXPECT_EQ(service.log().count(QStringLiteral("ListAllMyFav.aspx")), before);
        }
    }

    // From the favourites, Ctrl+F goes to the search view's box with its text chosen.
    click(child<QToolButton>(*w, "favourites_button"));
    ASSERT_TRUE(hh::testing::wait_until([&] { return w->status_text() == QStringLiteral("您收藏的商品共有: 1 条记录"); }, 15000)) << w->status_text().toStdString();
    QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier);
    auto* word_edit = child<QLineEdit>(*w, "word_edit");
    EXPECT_TRUE(child<QFrame>(*w, "search_view")->isVisible());
    EXPECT_TRUE(word_edit->hasFocus());
    // The box's earlier word, "ipod", is selected so typing replaces it.
    EXPECT_EQ(word_edit->selectedText(), QStringLiteral("ipod"));
    EXPECT_EQ(w->shown_view(), MainWindow::View::Results);

    // Esc hides the large picture.
    auto* preview = child<PreviewPanel>(*w, "preview_panel");
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The preview is shown directly with a red picture, with no download involved.
    preview->show_at(picture, 100);
    QTest::keyClick(word_edit, Qt::Key_Escape);
    EXPECT_FALSE(preview->isVisible());
}

TEST_F(DesktopHabits, CtrlCommaOpensThePreferencesAndWhatTheySaveTakesEffectAtOnce)
{
    // Atomic because the loopback server's handler runs on the server's thread while the test
    // reads the count.
    std::atomic_int searches_elsewhere{0};
    // A second service that only counts searches and answers with an empty page.
    hh::testing::LoopbackServer elsewhere([&](httplib::Server& s, hh::testing::Gate&) {
        s.Get("/ListAll.aspx", [&](const httplib::Request&, httplib::Response& res) {
            ++searches_elsewhere;
            res.set_content("", "text/html");
        });
    });
    auto w = start_active();
    QTest::keyClick(w.get(), Qt::Key_Comma, Qt::ControlModifier);
    auto* preferences = w->findChild<PreferencesWindow*>();
    ASSERT_NE(preferences, nullptr);
    EXPECT_TRUE(preferences->isVisible());
    // The preferences open on the host the window runs with.
    EXPECT_EQ(preferences->findChild<QLineEdit*>("service_host_edit")->text(), service.host());

    preferences->findChild<QLineEdit*>("service_host_edit")->setText(elsewhere.host());
    QTest::mouseClick(preferences->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Save), Qt::LeftButton);
    // A save that succeeds reports it beside the buttons.
    EXPECT_TRUE(preferences->findChild<QLabel*>("save_result")->text().startsWith(QStringLiteral("已保存")));
    preferences->close();

    // No restart: the next search goes to the service just saved.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* edit = child<QLineEdit>(*w, "start_word_edit");
    type(edit, "ipod");
    QTest::keyClick(edit, Qt::Key_Return);
    // No restart: the search must reach the service that was just saved.
    EXPECT_TRUE(hh::testing::wait_until([&] { return searches_elsewhere > 0; }, 15000));
}

// A browser chosen in the preferences replaces the one the grids were given at start; a
// link clicked after saving goes to the new one (the grids once kept the launcher that
// saving had thrown away).
TEST_F(DesktopHabits, ABrowserSavedInThePreferencesOpensTheNextLink)
{
    const QString record = dir.file("opened.txt");
    const QString script = dir.file("browser.sh");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes its arguments one per line to a ".part" file and then moves it into
        // place. The record only exists once it is whole, so the wait on its existence cannot read
        // it half-written.
        f.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".part' && mv '" + record + ".part' '" + record + "'\n").toUtf8());
        f.close();
        // The owner may run it; the window launches it as the browser command.
        ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    auto w = start();   // the browser from hhbj.ini, not one handed in
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_TRUE(hh::testing::wait_until([&] { return !w->session().acct_user.isEmpty(); }, 15000));

    QTest::keyClick(w.get(), Qt::Key_Comma, Qt::ControlModifier);
    auto* preferences = w->findChild<PreferencesWindow*>();
    ASSERT_NE(preferences, nullptr);
    preferences->findChild<QLineEdit*>("browser_command_edit")->setText(script);
    QTest::mouseClick(preferences->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Save), Qt::LeftButton);
    ASSERT_TRUE(preferences->findChild<QLabel*>("save_result")->text().startsWith(QStringLiteral("已保存")));
    preferences->close();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));

    search_from_start_page(*w, "iphone5");
    const GridModel* results = child<GridModel>(*w, "results_model");
    auto* grid = child<DataGrid>(*w, "results_grid");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell_centre(grid, 1, results_table::comparison_text));
    ASSERT_TRUE(hh::testing::wait_until([&] { return QFile::exists(record); }, 15000));
    QFile opened_file(record);
    ASSERT_TRUE(opened_file.open(QIODevice::ReadOnly));
    // Empty lines are dropped; the last argument must be the comparison address of row 1.
    const QStringList arguments = QString::fromUtf8(opened_file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(arguments.isEmpty());
    EXPECT_EQ(arguments.last(), address::comparison_page(service.host(), results->field_text(1, results_table::product_name)));
}

// Export

TEST_F(DesktopHabits, ExportWritesWhatTheGridShowsInItsOrder)
{
    auto w = start_active();
    search_from_start_page(*w, "iphone5");
    const GridModel* results = child<GridModel>(*w, "results_model");
    auto* grid = child<DataGrid>(*w, "results_grid");
    // Sorted by price, one merchant left out.
    grid->click_title(column_of(grid, results_table::price));
    click(child<QCheckBox>(*w, "merchant_box_1"));
    const int rows = results->rowCount();
    ASSERT_GT(rows, 0);

    struct Case {
        const char* name;
        std::optional<QString> answer;   // the file the user picks; nullopt: cancelled
        bool written;
        QString message_start;
    };
    // "list2" has no suffix and gets ".csv" added. The unwritable path names a missing folder: a
    // message naming the file, and no file.
    const Case cases[] = {
        {"picked", dir.file("list.csv"), true, QString()},
        {"no suffix", dir.file("list2"), true, QString()},
        {"cancelled", std::nullopt, false, QString()},
        {"unwritable", dir.file("no/such/folder/list.csv"), false, QStringLiteral("无法导出到文件 ")},
    };
    for (const Case& c : cases) {
        save_requests.clear();
        messages.clear();
        save_answer = c.answer;
        choose(open_row_menu(grid, 0), "export_action");
        ASSERT_EQ(save_requests.size(), 1) << c.name;
        // The suggested name carries the searched word.
        EXPECT_TRUE(save_requests[0].suggested_path.endsWith(QStringLiteral("比价结果-iphone5.csv")))
            << save_requests[0].suggested_path.toStdString();
        EXPECT_EQ(save_requests[0].filter, QStringLiteral("CSV 文件 (*.csv)"));
        if (!c.message_start.isEmpty()) {
            ASSERT_EQ(messages.size(), 1) << c.name;
            EXPECT_TRUE(messages[0].startsWith(c.message_start)) << messages[0].toStdString();
            EXPECT_TRUE(messages[0].contains(QStringLiteral("list.csv"))) << messages[0].toStdString();
            EXPECT_FALSE(QFile::exists(*c.answer)) << c.name;
            continue;
        }
        EXPECT_TRUE(messages.isEmpty()) << c.name << messages.join('|').toStdString();
        if (!c.written)
            continue;
        QString path = *c.answer;
        if (!path.endsWith(".csv"))
            path += ".csv";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
        const QByteArray bytes = f.readAll();
        // The file starts with the UTF-8 byte order mark; lines end in CRLF. The three mark bytes
        // are dropped before splitting.
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << c.name;
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // A header line and then one line per shown row.
        ASSERT_EQ(lines.size(), rows + 1) << c.name;
        // The header keeps the data columns in the grid's order, leaves out the picture and
        // favourite columns, and ends with the link.
        EXPECT_EQ(lines[0], QStringLiteral("商品名称,优惠,价格,人气,商家,正品,推荐等级,商品链接"));
        for (int r = 0; r < rows; ++r) {
            // The price and the link come as stored, the link whole and last.
            const QString line = lines[r + 1];
            const QString link = results->field_text(r, results_table::product_link);
            // The link may be written quoted, so both forms are accepted.
            EXPECT_TRUE(line.endsWith(link) || line.endsWith('"' + link + '"')) << line.toStdString();
            // The price is written as stored between commas, with no currency sign.
            EXPECT_NE(line.indexOf(',' + results->field_text(r, results_table::price) + ','), -1) << line.toStdString();
            EXPECT_EQ(line.indexOf(QStringLiteral("￥")), -1) << line.toStdString();
            EXPECT_EQ(line.indexOf(QStringLiteral("淘宝网")), -1) << line.toStdString();
        }
        // The status counts the rows written.
        EXPECT_EQ(w->status_text(), QStringLiteral("已导出 %1 条记录").arg(rows));
    }

    // The favourites export under the list's own name, with both prices.
    favourites_from_results(*w, 1);
    save_requests.clear();
    save_answer = dir.file("favourites.csv");
    choose(open_row_menu(child<DataGrid>(*w, "favourites_grid"), 0), "export_action");
    ASSERT_EQ(save_requests.size(), 1);
    // Favourites suggest a file under the list's own name. The header has both the stored and the
    // updated price.
    EXPECT_TRUE(save_requests[0].suggested_path.endsWith(QStringLiteral("商品收藏夹.csv")));
    QFile f(dir.file("favourites.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("商品名称,收藏时间,收藏价格,更新价格,商家,商品链接"));
}

// The price-drop watch

TEST_F(DesktopHabits, NoWatchWithoutAnInterval)
{
    auto w = start_active();
    // With the fixture's default settings, no PriceWatch child is made.
    EXPECT_EQ(w->findChild<PriceWatch*>("price_watch"), nullptr);
}

TEST_F(DesktopHabits, TheWatchChecksOnceTheAccountIsKnownAndItsNoticeShowsThePriceDrops)
{
    // A session bus that is not there: the notices go nowhere, and nothing real is touched.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.file("no-bus")).toUtf8());
    write_ini({"watch_minutes=30"});
    // Built and not yet shown, so the spy is attached before the watch can run a check.
    auto w = std::make_unique<MainWindow>(std::make_unique<RecordingBrowser>(opened));
    auto* watch = w->findChild<PriceWatch*>("price_watch");
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->interval_minutes(), 30);
    QSignalSpy checks(watch, &PriceWatch::check_finished);
    w->show();
    // The first run has no account until its page is read; the check waits for it.
    ASSERT_TRUE(hh::testing::wait_until([&] { return checks.count() == 1; }, 15000));
    EXPECT_FALSE(w->session().acct_user.isEmpty());
    // The check's status must be Read, after the account became known.
    EXPECT_EQ(checks[0][0].value<WatchCheck>().status, WatchCheck::Read);

    w->showMinimized();
    // The signal stands for a click on the notice. The window must come back from minimised and
    // show the price-drop list.
    emit watch->show_price_drops_requested();
    EXPECT_FALSE(w->isMinimized());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->shown_view(), MainWindow::View::PriceDrops);
    EXPECT_TRUE(child<QFrame>(*w, "listing_view")->isVisible());
    ASSERT_TRUE(hh::testing::wait_until([&] { return w->status_text() == QStringLiteral("您收藏的商品共有降价通知: 0 条记录"); }, 15000)) << w->status_text().toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

} // namespace

// The plain pieces behind the window

namespace {

// Table cases for export_fields. Shown columns keep their order: in the second case gxjg comes
// first because it was moved there. bz1, bz2 and check in the results case, and bz1, jjcj and bz2
// in the favourites case, are left out. cplj is always added last, so an empty grid still exports
// the link.
TEST(ExportFields, TheGridsDataColumnsInTheirOrderThenTheLink)
{
    struct Case {
        const char* grid;
        QVector<ShownColumn> shown;
        QStringList fields;
        QList<CsvColumn::Kind> kinds;
    };
    const Case cases[] = {
        {"results",
         {{"bz1", "图片"}, {"cpmc", "商品名称"}, {"bz2", "精准"}, {"hdxx", "优惠"}, {"jg", "价格"}, {"rc", "人气"},
          {"sjlx", "商家"}, {"zpbz", "正品"}, {"pjjb", "推荐等级"}, {"check", "收藏"}},
         {"cpmc", "hdxx", "jg", "rc", "sjlx", "zpbz", "pjjb", "cplj"},
         {CsvColumn::Text, CsvColumn::Text, CsvColumn::Price, CsvColumn::Number, CsvColumn::Text, CsvColumn::Text,
          CsvColumn::Text, CsvColumn::Text}},
        {"favourites, moved columns",
         {{"bz1", "图片"}, {"gxjg", "更新价格"}, {"cpmc", "商品名称"}, {"jjcj", "精准"}, {"scsj", "收藏时间"},
          {"scjg", "收藏价格"}, {"sjlx", "商家"}, {"bz2", "操作"}},
         {"gxjg", "cpmc", "scsj", "scjg", "sjlx", "cplj"},
         {CsvColumn::Price, CsvColumn::Text, CsvColumn::Text, CsvColumn::Price, CsvColumn::Text, CsvColumn::Text}},
        {"nothing shown", {}, {"cplj"}, {CsvColumn::Text}},
    };
    for (const Case& c : cases) {
        // Each field carries its CSV column kind. jg, gxjg and scjg are Price and rc is Number;
        // the rest are Text.
        const QVector<ExportField> fields = export_fields(c.shown);
        QStringList names;
        QList<CsvColumn::Kind> kinds;
        for (const ExportField& f : fields) {
            names << f.field;
            kinds << f.column.kind;
        }
        EXPECT_EQ(names, c.fields) << c.grid;
        EXPECT_EQ(kinds, c.kinds) << c.grid;
        // The added last column is always titled with the link.
        EXPECT_EQ(fields.last().column.title, QStringLiteral("商品链接")) << c.grid;
    }
}

TEST(TargetPriceTip, NamesTheTargetAndWhetherThePriceReachedIt)
{
    struct Case {
        std::optional<qint64> target;
        const char* current;
        QString tip;
    };
    // No target gives no tip. A current price that is empty, higher, or not a number leaves the
    // target unmarked. 199.51 is above 19950, so it is not reached; 199.5 equals it and 150 is
    // below 19900, so both are reached. As the cases show, 19950 prints as 199.5 and 19900 as
    // 199.00.
    const Case cases[] = {
        {std::nullopt, "99", QString()},
        {19950, "", QStringLiteral("目标价：￥199.5")},
        {19950, "199.51", QStringLiteral("目标价：￥199.5")},
        {19950, "199.5", QStringLiteral("目标价：￥199.5（已达到）")},
        {19900, "150", QStringLiteral("目标价：￥199.00（已达到）")},
        {19900, "n/a", QStringLiteral("目标价：￥199.00")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(target_price_tip(c.target, QString::fromUtf8(c.current)), c.tip) << c.current;
}

} // namespace
