/*
 * Tests the data steps of a search request on a ClientRig: emptying the result table and resetting
 * its statement, keeping the picture index table while results are emptied, and finding a word
 * that holds a quote in the picture index by its exact value. Each test builds a fresh rig and
 * checks the outcome through the rig's queries and count().
 */
#include "search/search_request.h"

#include "store/picture_index_table.h"
#include "store/results_table.h"
#include "testing/client_rig.h"

#include <gtest/gtest.h>

using namespace hh;
using hh::testing::ClientRig;

namespace {

// Binds the loop index as text to the statement's single placeholder; for example, n = 3 runs it
// with "0", "1" and "2".
void add_rows(Database& db, const QString& sql, int n)
{
    for (int i = 0; i < n; ++i)
        db.exec(sql, {QString::number(i)});
}

TEST(EmptyResults, DeletesTheRowsAndResetsTheStatement)
{
    ClientRig rig;
    add_rows(*rig.db, "insert into cxnr (cph, jg) values (?, 1)", 3);
    // The merchant filter left another statement on the result query.
    rig.results_query->set_sql("select * from cxnr where sjlx=\"全部\" order by jg");
    rig.results_query->open();
    // After the call the statement must read as the designed result query again, so the filter's
    // where clause is gone.
    empty_results(*rig.results_query);
    EXPECT_EQ(rig.results_query->sql(), "select * from cxnr order by jg");
    EXPECT_EQ(rig.count(results_table::name), 0);
    reopen(*rig.results_query);
    EXPECT_EQ(rig.results_query->record_count(), 0);
}

TEST(EmptyResults, LeavesThePictureIndexAlone)
{
    ClientRig rig;
    rig.db->exec("insert into tpb (word, tpid, bh) values ('a', 'x', '1')");
    add_rows(*rig.db, "insert into cxnr (cph, jg) values (?, 1)", 2);
    // The second pass runs on an already empty table and must still leave the query open and the
    // index row in place.
    for (int i = 0; i < 2; ++i) {
        empty_results(*rig.results_query);
        EXPECT_TRUE(rig.results_query->is_open());
        EXPECT_EQ(rig.count(results_table::name), 0);
        EXPECT_EQ(rig.count(picture_index_table::name), 1);
    }
}

TEST(PictureIndex, AWordWithAQuoteIsFoundByItsExactValue)
{
    ClientRig rig;
    // "a'b" is stored twice, next to "a" and "a''b", so a lookup that matched by prefix or by
    // doubled quote would count more than two rows.
    for (const char* w : {"a'b", "a'b", "a", "a''b", "b"})
        rig.db->exec("insert into tpb (word, tpid, bh) values (?, 'x', '1')", {QString::fromUtf8(w)});
    EXPECT_TRUE(open_picture_index(*rig.picture_index_query, "a'b"));
    EXPECT_EQ(rig.picture_index_query->record_count(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(rig.picture_index_query->text_at(r, picture_index_table::word), "a'b");
    // A word with no rows makes the lookup return false and leaves the query with zero records.
    EXPECT_FALSE(open_picture_index(*rig.picture_index_query, "a'"));
    EXPECT_EQ(rig.picture_index_query->record_count(), 0);
    // The index stays open for appending rows of the new word.
    rig.picture_index_query->append();
    rig.picture_index_query->set_field(picture_index_table::word, "a'");
    rig.picture_index_query->post();
    EXPECT_TRUE(open_picture_index(*rig.picture_index_query, "a'"));
}

} // namespace
