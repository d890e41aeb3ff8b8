/*
 * Tests word suggestions, search counting, clearing and LIKE-pattern escaping against a database
 * created for each test in a temporary directory and filled from kHistory. The fixture inserts
 * rows in list order, so later rows are the more recent ones, and recency breaks ties between
 * equal counts. Parameterized cases share this fixture, and each one compares the whole ordered
 * list returned.
 */
#include "store/database.h"
#include "store/picture_index_table.h"
#include "testing/stored_rows.h"
#include "store/word_history.h"
#include "store/word_table.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using hh::Database;
using hh::testing::StoredRows;
using hh::testing::TempWorkDir;

namespace {

const QString kPassword = QStringLiteral("word-history");

struct StoredWord {
    const char* word;
    QVariant count;   // null: the column left at nothing; "": an empty value
};

// Rows in the order a user would have searched them first; later rows count as more
// recent.
const QList<StoredWord> kHistory = {
    {"ipod", 2},
    {"iPhone5", 3},
    {"iphone4", 3},
    {"100%纯棉", 1},
    {"100x纯棉", 1},
    {"a_b", 1},
    {"axb", 1},
    {"it's", 1},
    {"back\\slash", 1},
    {"backslash", 1},
    {"苹果手机", QVariant()},
    {"苹果/APPLE", QString()},
    {"  ", 9},                 // blank words are never offered
    {"ipad2", "2"},            // a count stored as text still orders
    {"ipod", 2},               // a second row of a word adds to its count
};

class WordHistory : public ::testing::Test {
protected:
    TempWorkDir dir;
    // This is built after dir because members are initialized in declaration order, and open_with
    // needs dir.
    std::unique_ptr<Database> db = open_with(kHistory);

    // Creates the file, reopens it with kPassword and inserts the rows in list order, so a row's
    // position sets its recency. A distinct name keeps a second database apart from words.dat in
    // the same directory.
    std::unique_ptr<Database> open_with(const QList<StoredWord>& rows, const QString& name = "words.dat")
    {
        const QString path = dir.file(name);
        Database::create(path, kPassword);
        auto opened = Database::open(path, kPassword);
        for (const StoredWord& row : rows)
            opened->exec(QStringLiteral("insert into \"%1\" (\"%2\", \"%3\") values (?, ?)")
                             .arg(hh::word_table::name, hh::word_table::word, hh::word_table::count),
                         {QString::fromUtf8(row.word), row.count});
        return opened;
    }
};

struct SuggestionCase {
    const char* name;
    const char* typed;
    std::vector<const char*> expected;
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const SuggestionCase& c, std::ostream* os) { *os << c.name; }

class Suggestions : public WordHistory, public ::testing::WithParamInterface<SuggestionCase> {};

// For "ip", ipod sums its two rows to 4. iphone4 and iPhone5 tie at 3, and the later iphone4 comes
// first. ipad2 follows with its text count of 2. The empty-text case stops at ten, which drops
// 100%纯棉, the oldest count-1 word.
TEST_P(Suggestions, MatchAnywhereMostSearchedThenMostRecent)
{
    QStringList expected;
    for (const char* word : GetParam().expected)
        expected << QString::fromUtf8(word);
    EXPECT_EQ(hh::suggested_words(*db, QString::fromUtf8(GetParam().typed)), expected);
}

// Each case name becomes the test-name suffix, so names must stay unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Typed, Suggestions,
    ::testing::Values(
        SuggestionCase{"anywhere_in_the_word", "pod", {"ipod"}},
        SuggestionCase{"latin_letters_in_either_case", "IPHONE", {"iphone4", "iPhone5"}},
        SuggestionCase{"counts_added_over_duplicate_rows", "ip", {"ipod", "iphone4", "iPhone5", "ipad2"}},
        SuggestionCase{"blanks_at_the_ends_dropped", "  ipo ", {"ipod"}},
        SuggestionCase{"percent_is_itself", "%", {"100%纯棉"}},
        SuggestionCase{"percent_inside", "0%纯", {"100%纯棉"}},
        SuggestionCase{"underscore_is_itself", "_", {"a_b"}},
        SuggestionCase{"underscore_not_one_character", "a_b", {"a_b"}},
        SuggestionCase{"quote", "'", {"it's"}},
        SuggestionCase{"quote_inside", "it's", {"it's"}},
        SuggestionCase{"backslash_is_itself", "k\\s", {"back\\slash"}},
        SuggestionCase{"chinese_empty_counts_as_none", "苹果", {"苹果/APPLE", "苹果手机"}},
        SuggestionCase{"no_match", "诺基亚", {}},
        SuggestionCase{"empty_text_offers_the_top_ten", "",
                       {"ipod", "iphone4", "iPhone5", "ipad2", "backslash", "back\\slash", "it's", "axb",
                        "a_b", "100x纯棉"}}),
    [](const ::testing::TestParamInfo<SuggestionCase>& row) { return std::string(row.param.name); });

TEST_F(WordHistory, AtMostTheLimit)
{
    QList<StoredWord> many;
    // names owns the UTF-8 bytes, since StoredWord keeps only a raw pointer, so names must outlive
    // many.
    QList<QByteArray> names;
    for (int i = 1; i <= 14; ++i)
        names << QStringLiteral("型号%1").arg(i, 2, 10, QLatin1Char('0')).toUtf8();
    for (int i = 0; i < names.size(); ++i)
        many.append({names[i].constData(), i % 2});   // odd rows searched once more
    db = open_with(many, "many.dat");

    // With the default limit of ten, the seven count-1 names come newest first (14 down to 02),
    // followed by the three newest count-0 names (13, 11, 09), which leaves out 07 to 01.
    const QStringList ten = hh::suggested_words(*db, QStringLiteral("型号"));
    EXPECT_EQ(ten, QStringList({"型号14", "型号12", "型号10", "型号08", "型号06", "型号04", "型号02", "型号13",
                                "型号11", "型号09"}));
    // An explicit limit of 3 cuts the same order, and a limit of 0 returns nothing.
    EXPECT_EQ(hh::suggested_words(*db, QStringLiteral("型号"), 3), QStringList({"型号14", "型号12", "型号10"}));
    EXPECT_TRUE(hh::suggested_words(*db, QStringLiteral("型号"), 0).isEmpty());
}

// A search raises the first row of its word, whatever its count holds; a new word gets a
// row counted 0; a quote or a wildcard is part of the word.
TEST_F(WordHistory, ASearchIsCountedOnTheWordsFirstRow)
{
    // Traced against kHistory: ipod's first row goes from 2 to 3 while its later row stays at 2.
    // The null and empty counts become 1, and the text "2" becomes 3. new'word and "%" are
    // appended with 0 because no row equals them exactly.
    for (const char* word : {"ipod", "苹果手机", "苹果/APPLE", "ipad2", "it's", "new'word", "%"})
        hh::count_search(*db, QString::fromUtf8(word));
    hh::testing::StoredRows q(*db, QStringLiteral("select * from word"));
    QStringList counts;
    for (int r = 0; r < q.record_count(); ++r)
        counts << q.text_at(r, hh::word_table::word) + u'=' + q.text_at(r, hh::word_table::count);
    EXPECT_EQ(counts, (QStringList{"ipod=3", "iPhone5=3", "iphone4=3", "100%纯棉=1", "100x纯棉=1", "a_b=1", "axb=1",
                                   "it's=2", "back\\slash=1", "backslash=1", "苹果手机=1", "苹果/APPLE=1", "  =9",
                                   "ipad2=3", "ipod=2", "new'word=0", "%=0"}));
}

TEST_F(WordHistory, ClearingEmptiesTheTableOnly)
{
    namespace index_table = hh::picture_index_table;
    // A picture-index row with the same word shows that clearing leaves that table alone.
    db->exec(QStringLiteral("insert into \"%1\" (\"%2\", \"%3\", \"%4\") values ('ipod', 'TB1', '1')")
                 .arg(index_table::name, index_table::word, index_table::product_code, index_table::offer_number));
    hh::clear_word_history(*db);
    EXPECT_TRUE(hh::suggested_words(*db, QString()).isEmpty());
    hh::testing::StoredRows words(*db, QStringLiteral("select * from \"%1\"").arg(hh::word_table::name));
    EXPECT_EQ(words.record_count(), 0);
    hh::testing::StoredRows index(*db, QStringLiteral("select * from \"%1\"").arg(index_table::name));
    EXPECT_EQ(index.record_count(), 1);
    // Words searched after clearing are offered again.
    db->exec(QStringLiteral("insert into \"%1\" (\"%2\") values ('ipod')")
                 .arg(hh::word_table::name, hh::word_table::word));
    // The reinserted row has no count, yet it is still offered.
    EXPECT_EQ(hh::suggested_words(*db, QStringLiteral("i")), QStringList({"ipod"}));
}

TEST(LikePattern, EscapesItsWildcardsAndEscape)
{
    // Empty text yields a pattern that matches every word.
    EXPECT_EQ(hh::like_pattern_containing(QString()), QStringLiteral("%%"));
    // %, _ and backslash each gain a leading backslash, while the quote is left unchanged.
    EXPECT_EQ(hh::like_pattern_containing(QStringLiteral("100%_a\\b'c")), QStringLiteral("%100\\%\\_a\\\\b'c%"));
}

} // namespace
