// A full disk under the real main window: the client's folder (hhmd.dat, hhbj.ini and the
// picture folder) sits on a small disk of the test's own, filled while the window runs.
#include "shell/tests/client_fixture.h"
#include "views/grid_model.h"

#include "platform/page_holder.h"
#include "store/favourites_table.h"
#include "store/results_table.h"
#include "store/word_table.h"
#include "testing/small_disk.h"
#include "views/data_grid.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

using namespace hh;
using namespace hh::testing;

namespace {

class FullDiskWindow : public ClientFixture {
protected:
    void TearDown() override
    {
        // Off the small disk before it goes.
        QDir::setCurrent(dir.path());
        ClientFixture::TearDown();
    }

    // The client's folder moves onto the small disk: its database, its settings and,
    // through TMPDIR, its picture folder (TempWorkDir puts TMPDIR back at the end).
    void move_onto_small_disk()
    {
        for (const QString name : {"hhmd.dat", "hhbj.ini"})
            ASSERT_TRUE(QFile::copy(dir.file(name), folder + u'/' + name)) << name.toStdString();
        ASSERT_TRUE(QDir::setCurrent(folder));
        qputenv("TMPDIR", QFile::encodeName(folder));
        db_path = folder + "/hhmd.dat";
    }

    // The rows of a table as stored, read through a connection of its own.
    QStringList stored_column(const QString& table, const QString& field)
    {
        auto db = Database::open(db_path, password());
        hh::testing::StoredRows q(*db, QStringLiteral("select * from %1").arg(table));
        QStringList values;
        for (int r = 0; r < q.record_count(); ++r)
            values << q.text_at(r, field);
        return values;
    }

    const QString folder = dir.file("small");
    SmallDisk disk{folder, 16};
};

// A search on a full disk says in Chinese that the disk is full and what to do; the
// favourite, the account and the words searched before stay as they were; the window goes
// on answering, and once there is room the next search works.
TEST_F(FullDiskWindow, ASearchIsRefusedWithTheCauseAndRemedyAndNothingIsLost)
{
    HH_NEED_SMALL_DISK(disk);
    move_onto_small_disk();
    auto w = start();
    ASSERT_TRUE(wait_until([&] { return !w->session().acct_user.isEmpty() && !w->session().aff_pid.isEmpty(); },
                           15000));

    // Stored before the disk fills: a search, its word, one favourite.
    click(child<QLabel>(*w, "hot_word_33"));
    // The search view, with its page loader, is made by the first search.
    QSignalSpy completed(child<PageHolder>(*w, "search_page"), &PageHolder::document_complete);
    ASSERT_TRUE(wait_until([&] { return completed.count() == 1; }, 15000));
    const GridModel* results = child<GridModel>(*w, "results_model");
    ASSERT_GE(results->rowCount(), 1);
    const QString favourite = results->field_text(0, results_table::product_code);
    const int earlier_rows = results->rowCount();
    click_cell(child<DataGrid>(*w, "results_grid"), 0, 9);
    ASSERT_TRUE(wait_until([&] { return messages == QStringList{QStringLiteral("当前选择的商品点击收藏成功！")}; }))
        << messages.join('|').toStdString();
    click(child<QToolButton>(*w, "favourites_button"));
    ASSERT_TRUE(wait_until([&] { return w->status_text() == QStringLiteral("您收藏的商品共有: 1 条记录"); }, 15000))
        << w->status_text().toStdString();
    click(child<QToolButton>(*w, "search_view_button"));
    const QString account = w->session().acct_user;
    messages.clear();

    ASSERT_GT(disk.fill(), 0);
    type(child<QLineEdit>(*w, "word_edit"), "ipod");
    click(child<QPushButton>(*w, "search_button"));
    ASSERT_TRUE(wait_until([&] { return !messages.isEmpty(); }, 15000));
    EXPECT_EQ(messages.size(), 1) << messages.join('|').toStdString();
    EXPECT_NE(messages[0].indexOf(QStringLiteral("磁盘已满")), -1) << messages[0].toStdString();
    EXPECT_NE(messages[0].indexOf(QStringLiteral("清理磁盘空间")), -1) << messages[0].toStdString();
    // The earlier page could not even be emptied: its rows are all still stored.
    const QStringList still_stored = stored_column(results_table::name, results_table::product_code);
    EXPECT_EQ(still_stored.size(), earlier_rows);
    EXPECT_TRUE(still_stored.contains(favourite));
    // ... and still shown.
    EXPECT_EQ(results->rowCount(), earlier_rows);
    // Not frozen: the event loop runs and the tool bar answers. (The progress panel stays
    // where the failure left it until a view switch hides it, as after any failed step.)
    EXPECT_TRUE(timer_fires());
    // The favourites list: whether its few rows still find room in the database's log depends
    // on what the engine kept of it; either it is stored, or the same message says why not.
    // The favourite stored before is shown either way.
    click(child<QToolButton>(*w, "favourites_button"));
    const QString listed = QStringLiteral("您收藏的商品共有: 1 条记录");
    ASSERT_TRUE(wait_until([&] { return messages.size() == 2 || w->status_text() == listed; }, 15000))
        << messages.join('|').toStdString() << " status: " << w->status_text().toStdString();
    if (messages.size() == 2) {
        EXPECT_NE(messages[1].indexOf(QStringLiteral("磁盘已满")), -1) << messages[1].toStdString();
    }
    const GridModel* favourites = child<GridModel>(*w, "favourites_model");
    ASSERT_EQ(favourites->rowCount(), 1);
    EXPECT_EQ(favourites->field_text(0, favourites_table::product_code), favourite);
    EXPECT_TRUE(timer_fires());
    click(child<QToolButton>(*w, "search_view_button"));
    EXPECT_FALSE(child<QWidget>(*w, "progress_panel")->isVisible());

    // Room again: the same search goes through.
    ASSERT_TRUE(disk.unfill());
    messages.clear();
    const int pages = int(completed.count());
    click(child<QPushButton>(*w, "search_button"));
    ASSERT_TRUE(wait_until([&] { return completed.count() > pages; }, 15000));
    EXPECT_TRUE(w->status_text().startsWith(QStringLiteral("本次搜索结果有:"))) << w->status_text().toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    w.reset();

    EXPECT_EQ(stored_column(favourites_table::name, favourites_table::product_code), QStringList{favourite});
    EXPECT_EQ(stored(settings_table::account_user), account);
    EXPECT_TRUE(stored_column(word_table::name, word_table::word).contains("iphone5"));
}

} // namespace
