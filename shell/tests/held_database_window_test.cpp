// hhmd.dat's write lock held by another program (as hhbj-watch holds it while it writes)
// under the real main window.
#include "shell/tests/client_fixture.h"
#include "views/grid_model.h"

#include "platform/page_holder.h"
#include "store/results_table.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace hh;
using namespace hh::testing;

namespace {

class HeldDatabase : public ClientFixture {
protected:
    int stored_results()
    {
        auto db = Database::open(db_path, password());
        hh::testing::StoredRows q(*db, QStringLiteral("select * from %1").arg(results_table::name));
        return q.record_count();
    }
};

// A search while another connection holds the write lock is refused at once with a
// Chinese message naming the other program and the remedy; the earlier page stays stored,
// the window answers, and once the lock goes the same search goes through.
TEST_F(HeldDatabase, ASearchIsRefusedNamingTheOtherProgramAndTheWindowGoesOn)
{
    auto w = start();
    ASSERT_TRUE(wait_until([&] { return !w->session().acct_user.isEmpty() && !w->session().aff_pid.isEmpty(); },
                           15000));
    click(child<QLabel>(*w, "hot_word_33"));
    // The search view, with its page loader, is made by the first search.
    QSignalSpy completed(child<PageHolder>(*w, "search_page"), &PageHolder::document_complete);
    ASSERT_TRUE(wait_until([&] { return completed.count() == 1; }, 15000));
    const int earlier_rows = child<GridModel>(*w, "results_model")->rowCount();
    ASSERT_GE(earlier_rows, 1);
    ASSERT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

    auto other = Database::open(db_path, password());
    other->exec("BEGIN IMMEDIATE");
    type(child<QLineEdit>(*w, "word_edit"), "ipod");
    click(child<QPushButton>(*w, "search_button"));
    ASSERT_TRUE(wait_until([&] { return !messages.isEmpty(); }, 15000));
    EXPECT_EQ(messages.size(), 1) << messages.join('|').toStdString();
    EXPECT_NE(messages[0].indexOf(QStringLiteral("数据库正被另一个程序")), -1) << messages[0].toStdString();
    EXPECT_NE(messages[0].indexOf(QStringLiteral("请稍后重试")), -1) << messages[0].toStdString();
    EXPECT_TRUE(timer_fires());
    EXPECT_EQ(stored_results(), earlier_rows);
    // Still shown, and the page asked for is not read into a second refusal.
    EXPECT_EQ(child<GridModel>(*w, "results_model")->rowCount(), earlier_rows);
    const int pages_before = int(completed.count());
    QSignalSpy later_pages(child<PageHolder>(*w, "search_page"), &PageHolder::document_complete);
    EXPECT_FALSE(later_pages.wait(500));
    EXPECT_EQ(int(completed.count()), pages_before);
    EXPECT_EQ(messages.size(), 1) << messages.join('|').toStdString();

    other->exec("ROLLBACK");
    messages.clear();
    const int pages = int(completed.count());
    click(child<QPushButton>(*w, "search_button"));
    ASSERT_TRUE(wait_until([&] { return completed.count() > pages; }, 15000));
    EXPECT_TRUE(w->status_text().startsWith(QStringLiteral("本次搜索结果有:"))) << w->status_text().toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

} // namespace
