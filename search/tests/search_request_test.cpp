#include "search/search_request.h"

#include "search/tests/test_util.h"

#include <gtest/gtest.h>

using namespace hh;
using hh::testing::ClientRig;

namespace {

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
    rig.ADOQuery2->set_sql("select * from cxnr where sjlx=\"全部\" order by jg");
    rig.ADOQuery2->open();
    empty_results(*rig.ADOQuery2, *rig.qry1);
    EXPECT_EQ(rig.ADOQuery2->sql(), "select * from cxnr order by jg");
    EXPECT_EQ(rig.qry1->sql(), "delete from cxnr");
    EXPECT_EQ(rig.count("cxnr"), 0);
    reopen(*rig.ADOQuery2);
    EXPECT_EQ(rig.ADOQuery2->record_count(), 0);
}

TEST(EmptyResults, AnEmptyTableLeavesTheCarrierAlone)
{
    ClientRig rig;
    empty_results(*rig.ADOQuery2, *rig.qry1);
    EXPECT_EQ(rig.qry1->sql(), "select * from tpb");
    EXPECT_TRUE(rig.ADOQuery2->is_open());
}

TEST(PictureIndex, AWordWithAQuoteIsFoundByItsExactValue)
{
    ClientRig rig;
    for (const char* w : {"a'b", "a'b", "a", "a''b", "b"})
        rig.db->exec("insert into tpb (word, tpid, bh) values (?, 'x', '1')", {QString::fromUtf8(w)});
    EXPECT_TRUE(open_picture_index(*rig.qry1, "a'b"));
    EXPECT_EQ(rig.qry1->record_count(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(rig.qry1->text_at(r, "word"), "a'b");
    EXPECT_FALSE(open_picture_index(*rig.qry1, "a'"));
    EXPECT_EQ(rig.qry1->record_count(), 0);
    // The index stays open for appending rows of the new word.
    rig.qry1->append();
    rig.qry1->set_field("word", "a'");
    rig.qry1->post();
    EXPECT_TRUE(open_picture_index(*rig.qry1, "a'"));
}

} // namespace
