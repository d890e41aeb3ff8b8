#include "store/database.h"
#include "store/favourites_store.h"
#include "store/favourites_table.h"
#include "store/rows.h"
#include "store/transaction.h"
#include "store/picture_index_store.h"
#include "store/picture_index_table.h"
#include "store/results_store.h"
#include "store/results_table.h"
#include "store/settings_store.h"
#include "store/settings_table.h"
#include "store/word_table.h"
#include "testing/small_disk.h"
#include "testing/stored_rows.h"
#include "testing/test_support.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <stdexcept>

using hh::Database;
using hh::testing::StoredRows;
using hh::StoreError;
using hh::testing::TempWorkDir;

namespace {

namespace favourites = hh::favourites_table;
namespace picture_index = hh::picture_index_table;
namespace results = hh::results_table;
namespace settings_fields = hh::settings_table;
namespace words = hh::word_table;

const QString kPassword = hh::testing::database_password();

// This engine build says "file is encrypted or is not a database" for a wrong key.
bool is_wrong_key(const std::string& error)
{
    return error.find("is not a database") != std::string::npos;
}

// A result row with only what the results' owner keys and marks.
hh::ResultRow marked_row(qint64 offer_number, const QString& product_code, bool history_low)
{
    hh::ResultRow row;
    row.offer_number = offer_number;
    row.product_code = product_code;
    row.history_low = history_low;
    return row;
}

std::string error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const StoreError& e) {
        return e.what();
    }
    return "no error";
}

class StoreTest : public ::testing::Test {
protected:
    TempWorkDir dir;
    QString path = dir.make_db();
    std::unique_ptr<Database> db = Database::open(path, kPassword);

    // Stores one cxnr row with the given fields set, each value bound.
    void add_cxnr(const QList<QPair<QString, QVariant>>& fields)
    {
        QStringList names;
        QStringList marks;
        QVariantList values;
        for (const auto& [name, value] : fields) {
            names << "\"" + name + "\"";
            marks << "?";
            values << value;
        }
        db->exec(QStringLiteral("insert into cxnr (%1) values (%2)").arg(names.join(','), marks.join(',')), values);
    }
};

TEST(StoreOpen, MissingFileFailsWithEngineText)
{
    TempWorkDir dir;
    EXPECT_EQ(error_of([&] { Database::open(dir.file("none.dat"), kPassword); }),
              "unable to open database file");
    EXPECT_FALSE(QFile::exists(dir.file("none.dat")));
}

TEST(StoreOpen, WrongPasswordFailsWithEngineText)
{
    TempWorkDir dir;
    const QString path = dir.make_db();
    const std::string e = error_of([&] { Database::open(path, "wrong"); });
    EXPECT_TRUE(is_wrong_key(e)) << e;
    EXPECT_NO_THROW(Database::open(path, kPassword));
}

TEST(StoreOpen, FileIsEncrypted)
{
    TempWorkDir dir;
    QFile f(dir.make_db());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray head = f.read(16);
    EXPECT_EQ(head.size(), 16);
    EXPECT_FALSE(head.startsWith("SQLite format 3"));
}

TEST(StoreOpen, CreateRefusesExistingFile)
{
    TempWorkDir dir;
    const QString path = dir.make_db();
    const std::string e = error_of([&] { Database::create(path, kPassword); });
    EXPECT_NE(e.find("exists"), std::string::npos) << e;
    EXPECT_NO_THROW(Database::open(path, kPassword));   // left untouched
}

TEST(StoreOpen, PasswordWithQuotesIsEscaped)
{
    EXPECT_EQ(hh::pragma_key_statement("it's"), "PRAGMA key = 'it''s'");
    TempWorkDir dir;
    for (const QString pw : {"it's", "'", "a''b'; drop table word; --", "密码 '口令'"}) {
        const QString path = dir.file(QString("q%1.dat").arg(qHash(pw)));
        Database::create(path, pw);
        auto db = Database::open(path, pw);
        EXPECT_NO_THROW(hh::select_rows(*db, "select * from word")) << pw.toStdString();
        EXPECT_TRUE(is_wrong_key(error_of([&] { Database::open(path, pw + "x"); })));
    }
}

TEST_F(StoreTest, MissingTableFailsWithEngineText)
{
    db->exec("drop table word");
    EXPECT_EQ(error_of([&] { StoredRows(*db, "select * from word"); }), "no such table: word");
}

TEST_F(StoreTest, EveryTableHasItsFields)
{
    const struct {
        QLatin1String table;
        QStringList fields;
    } cases[] = {
        {words::name, {words::word, words::count}},
        {results::name,
         {results::offer_number, results::product_code, results::product_name, results::thumbnail_url,
          results::large_picture_url, results::popularity, results::price, results::product_link, results::merchant,
          results::extra_text, results::offer_text, results::trust_label, results::star_rating,
          results::favourite_state, results::picture_text, results::comparison_text, results::search_day}},
        {favourites::name,
         {favourites::favourite_id, favourites::user, favourites::offer_id, favourites::product_code,
          favourites::product_name, favourites::thumbnail_url, favourites::large_picture_url, favourites::stored_time,
          favourites::stored_price, favourites::current_price, favourites::product_link, favourites::merchant,
          favourites::fetch_day, favourites::delete_text, favourites::comparison_text, favourites::picture_text}},
        {picture_index::name, {picture_index::word, picture_index::product_code, picture_index::offer_number}},
        {settings_fields::name,
         {settings_fields::version, settings_fields::account_user, settings_fields::account_password,
          settings_fields::affiliate_pid, settings_fields::affiliate_union}},
    };
    for (const auto& c : cases) {
        const StoredRows q(*db, QStringLiteral("select * from ") + c.table);
        EXPECT_EQ(q.field_names(), c.fields) << c.table.data();
        EXPECT_EQ(q.record_count(), 0);
    }
}

TEST_F(StoreTest, KeywordFieldsCanBeWritten)
{
    db->exec(QStringLiteral("insert into word (\"%1\") values (?)").arg(words::word), {"手机"});
    EXPECT_EQ(StoredRows(*db, "select * from word").text_at(0, words::count), "0");   // the column's default
    db->exec(QStringLiteral("update word set \"%1\" = \"%1\" + 1").arg(words::count));
    EXPECT_EQ(StoredRows(*db, "select * from word").text_at(0, words::count), "1");

    db->exec(QStringLiteral("insert into scnr (\"%1\") values (?)").arg(favourites::user), {"u1"});
    add_cxnr({{results::favourite_state, "点击收藏"}});
    db->exec(QStringLiteral("update cxnr set \"%1\" = ?").arg(results::favourite_state), {"已收藏"});
    EXPECT_EQ(StoredRows(*db, "select * from cxnr").text_at(0, results::favourite_state), "已收藏");
    EXPECT_EQ(StoredRows(*db, "select * from scnr").text_at(0, favourites::user), "u1");
}

TEST_F(StoreTest, ChangesAreSeenByAnotherConnectionAtOnce)
{
    add_cxnr({{results::product_code, "A"}, {results::price, "30"}});
    add_cxnr({{results::product_code, "B"}, {results::price, "20"}});
    auto other = Database::open(path, kPassword);
    EXPECT_EQ(StoredRows(*other, "select * from cxnr order by jg").column(results::product_code),
              QStringList({"B", "A"}));
}

// A value keeps its kind: NULL stays NULL, an empty text stays a text, a whole number in a
// NUMERIC field reads back as an integer; field names ignore case.
TEST_F(StoreTest, FieldsReadAsTheyWereStored)
{
    add_cxnr({{results::offer_number, 42},
              {results::product_code, "P1"},
              {results::popularity, "1234"},
              {results::product_name, ""}});
    const StoredRows q(*db, "select * from cxnr");
    EXPECT_TRUE(q.value_at(0, results::offer_text).isNull());   // never set: stays NULL
    EXPECT_EQ(q.text_at(0, results::offer_text), "");
    EXPECT_FALSE(q.value_at(0, results::product_name).isNull());  // an empty text is stored as given
    EXPECT_EQ(q.text_at(0, results::offer_number), "42");
    EXPECT_EQ(q.value_at(0, results::popularity).typeId(), QMetaType::LongLong);
    EXPECT_EQ(q.text_at(0, "CPH"), "P1");
    EXPECT_EQ(error_of([&] { q.text_at(0, "nope"); }), "no such field: nope");
}

TEST_F(StoreTest, NumericFieldsKeepValues)
{
    const struct {
        QString written;
        QString read;
    } cases[] = {
        {"199", "199"}, {"199.00", "199"}, {"199.5", "199.5"}, {"0.30", "0.3"},
        {"12345678.99", "12345678.99"}, {"", ""}, {"abc", "abc"},
    };
    for (const auto& c : cases)
        add_cxnr({{results::price, c.written}});
    const StoredRows q(*db, "select * from cxnr order by rowid");
    ASSERT_EQ(q.record_count(), int(std::size(cases)));
    for (int r = 0; r < q.record_count(); ++r)
        EXPECT_EQ(q.text_at(r, results::price), std::data(cases)[r].read);
}

TEST_F(StoreTest, DoubleQuotedLiteralsAreText)
{
    add_cxnr({{results::merchant, "淘宝网"}, {results::price, "20"}});
    add_cxnr({{results::merchant, "京东商城"}, {results::price, "10"}});
    add_cxnr({{results::merchant, "其他"}, {results::price, "5"}});
    EXPECT_EQ(StoredRows(*db, "select * from cxnr where sjlx=\"全部\" order by jg").record_count(), 0);
    const StoredRows q(*db, QString("select * from cxnr where") + " sjlx=\"淘宝网\" " + " or sjlx=\"京东商城\" " +
                                " order by jg");
    EXPECT_EQ(q.column(results::merchant), QStringList({"京东商城", "淘宝网"}));
}

TEST_F(StoreTest, BoundWordWithQuote)
{
    for (const char* w : {"a'b", "ab", "a''b"})
        db->exec("insert into tpb (word, tpid) values (?, ?)", {QString::fromUtf8(w), QString("id-") + w});
    const StoredRows q(*db, "select * from tpb where word=?", {"a'b"});
    ASSERT_EQ(q.record_count(), 1);
    EXPECT_EQ(q.text_at(0, picture_index::product_code), "id-a'b");
}

TEST_F(StoreTest, ExecBindsParameters)
{
    db->exec("insert into tpb (word, tpid) values (?, ?)", {"x'y", "1"});
    EXPECT_EQ(StoredRows(*db, "select * from tpb where word=?", {"x'y"}).text_at(0, picture_index::product_code), "1");
    EXPECT_THROW(db->exec("insert into tpb (word) values (?)", {}), StoreError);
    EXPECT_THROW(db->exec("insert into tpb (word) values (?)", {"a", "b"}), StoreError);
}

TEST_F(StoreTest, ExecKeepsWorkingAcrossManyTexts)
{
    // More distinct texts than the connection keeps prepared, each run twice, mixed
    // with a text of several statements.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 120; ++i)
            db->exec(QString("insert into tpb (word, tpid, bh) values ('w%1', ?, ?)").arg(i),
                     {QString::number(round), i});
        db->exec("insert into tpb (word) values (?); insert into tpb (word) values (?)", {"m", "m"});
    }
    const StoredRows q(*db, "select count(*) as n, count(distinct word) as words from tpb");
    EXPECT_EQ(q.text_at(0, "n"), "244");
    EXPECT_EQ(q.text_at(0, "words"), "121");
    EXPECT_EQ(error_of([&] { db->exec("insert into tpb (word) values (?)", {}); }),
              "the statement needs more than 0 parameters");
    EXPECT_EQ(error_of([&] { db->exec("insert into tpb (word) values (?)", {"a", "b"}); }),
              "2 parameters given, the statement takes 1");
}

TEST_F(StoreTest, AFailedWriteStoresNothingAndHoldsNoLock)
{
    db->exec("create table t (a INTEGER NOT NULL, b TEXT)");
    EXPECT_EQ(error_of([&] { db->exec("insert into t (b) values (?)", {"x"}); }), "NOT NULL constraint failed: t.a");
    // Another connection can write at once: the failed row left no transaction behind.
    auto other = Database::open(path, kPassword);
    other->exec("insert into t (a) values (1)");
    db->exec("insert into t (a, b) values (?, ?)", {2, "x"});
    EXPECT_EQ(StoredRows(*db, "select * from t order by rowid").column("a"), QStringList({"1", "2"}));
}

} // namespace

// A full disk fails the write with a message naming the cause and the remedy; what was
// stored before stays, and once there is room again writing works as before.
// A page replaces the rows before it, in page order (not price order), with its fixed texts;
// an empty cell is stored as NULL; a row the engine refuses leaves the rows before the page.
TEST_F(StoreTest, AResultPageReplacesTheRowsBeforeItWholeOrNotAtAll)
{
    hh::ResultsStore store(*db);
    hh::ResultRow cheap;
    cheap.offer_number = 7;
    cheap.product_code = "C7";
    cheap.product_name = "便宜";
    cheap.price = "9.5";
    cheap.popularity = "12";
    cheap.favourite = true;
    hh::ResultRow dear = cheap;
    dear.offer_number = 8;
    dear.product_code = "";
    dear.price = "";
    dear.popularity = "";
    dear.favourite = false;
    store.replace({cheap}, 45000);
    store.replace({dear, cheap}, 46000);

    StoredRows q(*db, results::select_in_page_order());
    ASSERT_EQ(q.record_count(), 2);
    EXPECT_EQ(q.text_at(0, results::offer_number), "8");
    EXPECT_EQ(q.text_at(1, results::offer_number), "7");
    EXPECT_TRUE(q.value_at(0, results::product_code).isNull());
    EXPECT_TRUE(q.value_at(0, results::price).isNull());
    EXPECT_TRUE(q.value_at(0, results::popularity).isNull());
    EXPECT_EQ(q.text_at(0, results::favourite_state), QStringLiteral("点击收藏"));
    EXPECT_EQ(q.text_at(1, results::favourite_state), QStringLiteral("已收藏"));
    EXPECT_EQ(q.text_at(1, results::price), "9.5");
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(q.text_at(row, results::picture_text), QStringLiteral("加载中…"));
        EXPECT_EQ(q.text_at(row, results::comparison_text), QStringLiteral("精准比价"));
        EXPECT_EQ(q.text_at(row, results::search_day), "46000");
    }

    db->exec("create trigger refuse_c7 before insert on cxnr when new.cph = 'C7'"
             " begin select raise(abort, 'refused'); end");
    EXPECT_THROW(store.replace({dear, cheap}, 47000), StoreError);
    q = StoredRows(*db, results::select_in_page_order());
    EXPECT_EQ(q.record_count(), 2);
    EXPECT_EQ(q.text_at(0, results::search_day), "46000");

    // A word and a quote are values, never SQL.
    hh::PictureIndexStore(*db).add("a'b", {dear, cheap});
    StoredRows index(*db, QStringLiteral("select * from %1 order by rowid").arg(picture_index::name));
    ASSERT_EQ(index.record_count(), 2);
    EXPECT_TRUE(index.value_at(0, picture_index::product_code).isNull());
    EXPECT_EQ(index.text_at(1, picture_index::product_code), "C7");
    EXPECT_EQ(index.text_at(1, picture_index::offer_number), "7");
}

// The grid's rows come from the table's owner as typed rows: only the merchants asked for
// (bound, so a merchant that looks like SQL is only a value), in the order asked for with
// equal values in page order, each with its stored texts read back and its history-low mark.
TEST_F(StoreTest, StoredResultsAreGivenBackFilteredAndOrdered)
{
    hh::ResultsStore store(*db);
    auto row = [](qint64 offer, const char* code, const char* price, const char* popularity, const char* merchant) {
        hh::ResultRow r;
        r.offer_number = offer;
        r.product_code = code;
        r.product_name = QStringLiteral("商品") + code;
        r.price = price;
        r.popularity = popularity;
        r.merchant = QString::fromUtf8(merchant);
        return r;
    };
    QVector<hh::ResultRow> page = {row(1, "A", "30", "5", "淘宝网"), row(2, "B", "9.50", "", "京东商城"),
                                   row(3, "C", "", "700", "淘宝网"), row(4, "D", "100", "5", "x') or 1=1 --"),
                                   row(5, "E", "30", "80", "京东商城")};
    page[1].history_low = true;
    page[4].favourite = true;
    store.replace(page, 46000);

    const struct {
        const char* name;
        hh::ResultsSelection selection;
        QStringList codes;
    } cases[] = {
        {"page order", {}, {"A", "B", "C", "D", "E"}},
        {"cheapest first", {std::nullopt, QString(results::price), false}, {"C", "B", "A", "E", "D"}},
        {"dearest first", {std::nullopt, QString(results::price), true}, {"D", "A", "E", "B", "C"}},
        {"most popular first", {std::nullopt, QString(results::popularity), true}, {"C", "E", "A", "D", "B"}},
        {"two merchants", {QStringList{"京东商城", "淘宝网"}, QString(results::price), false}, {"C", "B", "A", "E"}},
        {"a merchant like SQL", {QStringList{"x') or 1=1 --"}, QString(), false}, {"D"}},
        {"a merchant with no rows", {QStringList{"1号店"}, QString(), false}, {}},
        {"no merchant", {QStringList{}, QString(), false}, {}},
    };
    for (const auto& c : cases) {
        QStringList codes;
        for (const hh::ResultRow& r : store.rows(c.selection))
            codes << r.product_code;
        EXPECT_EQ(codes, c.codes) << c.name;
    }
    EXPECT_THROW(store.rows({std::nullopt, QStringLiteral("jg; drop table cxnr"), false}), StoreError);

    const QVector<hh::ResultRow> stored = store.rows();
    ASSERT_EQ(stored.size(), 5);
    EXPECT_EQ(stored[1].price, "9.5");   // as the table holds the number
    EXPECT_EQ(stored[1].popularity, "");
    EXPECT_EQ(stored[2].price, "");
    EXPECT_EQ(stored[1].product_name, QStringLiteral("商品B"));
    EXPECT_EQ(stored[3].merchant, "x') or 1=1 --");
    for (int r = 0; r < stored.size(); ++r) {
        EXPECT_EQ(stored[r].history_low, r == 1) << r;
        EXPECT_EQ(stored[r].favourite, r == 4) << r;
    }

    store.set_favourite(1, true);
    store.set_favourite(5, false);
    StoredRows q(*db, results::select_in_page_order());
    EXPECT_EQ(q.text_at(0, results::favourite_state), QStringLiteral("已收藏"));
    EXPECT_EQ(q.text_at(4, results::favourite_state), QStringLiteral("点击收藏"));
    EXPECT_TRUE(store.rows()[0].favourite);
}

// A page whose storing is rolled back (a full disk, the picture index failing after the rows)
// leaves the page before stored with its marks; replacing and emptying leave the connection's
// own zeroing of freed pages as it was.
TEST_F(StoreTest, AReplacementRolledBackLeavesThePageBeforeWithItsMarks)
{
    hh::ResultsStore store(*db);
    store.replace({marked_row(1, "OLD", true)}, 46000);
    db->exec(QStringLiteral("PRAGMA secure_delete=1"));
    {
        hh::WriteTransaction transaction(*db);
        store.replace({marked_row(2, "NEW", false)}, 46001);
        transaction.rollback();
        store.rolled_back();
    }
    const QVector<hh::ResultRow> stored = store.rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].product_code, "OLD");
    EXPECT_TRUE(stored[0].history_low);
    store.clear();
    StoredRows setting(*db, QStringLiteral("PRAGMA secure_delete"));
    ASSERT_EQ(setting.record_count(), 1);
    EXPECT_EQ(setting.value_at(0, QStringLiteral("secure_delete")).toInt(), 1);
    // A write lock held by another connection is found before anything is written.
    auto other = Database::open(path, kPassword);
    other->set_busy_timeout_ms(0);
    db->set_busy_timeout_ms(0);
    other->exec(QStringLiteral("BEGIN IMMEDIATE"));
    EXPECT_THROW(store.check_writable(), StoreError);
    other->exec(QStringLiteral("ROLLBACK"));
    EXPECT_NO_THROW(store.check_writable());
}

// A results table that lost a field (a damaged file) fails with the engine's text instead of
// reading the field's name as its value.
TEST_F(StoreTest, AResultsTableMissingAFieldFailsInsteadOfReadingItsName)
{
    db->exec(QStringLiteral("drop table %1").arg(results::name));
    db->exec(QStringLiteral("create table %1 (%2 integer, %3 text)").arg(results::name, results::offer_number, results::product_code));
    hh::ResultsStore store(*db);
    EXPECT_THROW(store.rows(), StoreError);
    EXPECT_THROW(store.set_favourite(1, true), StoreError);
}

// Emptying the results forgets their marks and leaves the picture index alone; a word's
// indexed products are found by the word's exact value.
TEST_F(StoreTest, EmptyingTheResultsLeavesThePictureIndex)
{
    hh::ResultsStore results_store(*db);
    hh::ResultRow marked = marked_row(1, "M", true);
    results_store.replace({marked}, 46000);
    hh::PictureIndexStore index(*db);
    index.add("a'b", {marked});
    index.add("a'b", {marked});
    index.add("a", {marked});
    for (int i = 0; i < 2; ++i) {
        results_store.clear();
        EXPECT_TRUE(results_store.rows().isEmpty());
        StoredRows tpb(*db, QStringLiteral("select * from %1").arg(picture_index::name));
        EXPECT_EQ(tpb.record_count(), 3);
    }
    // Stored again without its mark, the offer comes back unmarked.
    marked.history_low = false;
    results_store.replace({marked}, 46000);
    EXPECT_FALSE(results_store.rows()[0].history_low);

    EXPECT_EQ(index.products_of("a'b"), QSet<QString>{"M"});
    EXPECT_TRUE(index.products_of("a'").isEmpty());
    EXPECT_TRUE(index.products_of("a''b").isEmpty());
    // A product without a code still says the word is indexed.
    hh::ResultRow no_code;
    index.add("a'", {no_code});
    EXPECT_EQ(index.products_of("a'"), QSet<QString>{QString()});
}

// A list replaces the one before whole, is given back by the time each became a favourite
// (equal times as stored), keeps an empty cell NULL and a value written like SQL as a value;
// a delete takes the first favourite of its id only.
TEST_F(StoreTest, TheFavouritesListIsReplacedWholeAndReadBackInItsOrder)
{
    hh::FavouritesStore store(*db);
    auto favourite = [](const QString& id, const QString& time, const QString& price) {
        hh::FavouriteRow row;
        row.favourite_id = id;
        row.user = "u1";
        row.offer_id = "9" + id;
        row.product_code = "C" + id;
        row.product_name = "name " + id;
        row.stored_time = time;
        row.stored_price = price;
        row.current_price = "89.50";
        row.merchant = "x') ; delete from scnr; --";
        return row;
    };
    store.replace({favourite("1", "b", "99")}, 46000);
    store.replace({favourite("2", "b", ""), favourite("3", "a", "10"), favourite("4", "b", "7"), favourite("2", "c", "1")},
                  46001);
    QStringList ids;
    for (const hh::FavouriteRow& row : store.rows())
        ids << row.favourite_id + row.stored_time;
    EXPECT_EQ(ids, (QStringList{"3a", "2b", "4b", "2c"}));
    const hh::FavouriteRow first = store.rows()[1];
    EXPECT_EQ(first.offer_id, "92");
    EXPECT_EQ(first.current_price, "89.5");   // the table keeps a price as a number
    EXPECT_EQ(first.merchant, "x') ; delete from scnr; --");
    const auto stored = hh::select_rows(*db, QStringLiteral("select %1, %2, %3, %4, %5 from %6 order by rowid")
                                                 .arg(favourites::stored_price, favourites::fetch_day, favourites::delete_text,
                                                      favourites::comparison_text, favourites::picture_text, favourites::name));
    ASSERT_EQ(stored.size(), 4);
    EXPECT_TRUE(stored[0][0].isNull());
    EXPECT_EQ(stored[0][1].toLongLong(), 46001);
    EXPECT_EQ(stored[0][2].toString(), QStringLiteral("删除收藏"));
    EXPECT_EQ(stored[0][3].toString(), QStringLiteral("精准比价"));
    EXPECT_TRUE(stored[0][4].isNull());

    EXPECT_TRUE(store.remove("2"));
    ids.clear();
    for (const hh::FavouriteRow& row : store.rows())
        ids << row.favourite_id + row.stored_time;
    EXPECT_EQ(ids, (QStringList{"3a", "4b", "2c"}));
    EXPECT_FALSE(store.remove("5"));

    // All or none: a list that fails part-way leaves the last one, inside the caller's
    // transaction too.
    db->exec(QStringLiteral("create trigger no_sevens before insert on %1 when new.%2 = '7' "
                            "begin select raise(abort, 'refused'); end")
                 .arg(favourites::name, favourites::favourite_id));
    EXPECT_NE(error_of([&] { store.replace({favourite("6", "a", "1"), favourite("7", "a", "1")}, 46002); }), "no error");
    {
        hh::WriteTransaction outer(*db);
        EXPECT_NE(error_of([&] { store.replace({favourite("6", "a", "1"), favourite("7", "a", "1")}, 46002); }),
                  "no error");
    }
    EXPECT_EQ(store.rows().size(), 3);
}

// The settings row is made once, with the version only; the account and the identifiers go
// into the first row, should another program have stored more than one; values are bound.
TEST_F(StoreTest, TheSettingsRowIsMadeOnceAndWrittenInPlace)
{
    hh::SettingsStore store(*db);
    EXPECT_TRUE(store.read().version.isEmpty());
    EXPECT_EQ(store.read_or_create("V1").version, "V1");
    EXPECT_EQ(store.read_or_create("V2").version, "V1");
    db->exec(QStringLiteral("insert into %1 (%2) values ('second')").arg(settings_fields::name, settings_fields::version));
    store.set_account("it's", "p'1");
    store.set_affiliates("a", "b");
    const hh::StoredSettings row = store.read();
    EXPECT_EQ(row.version, "V1");
    EXPECT_EQ(row.account_user, "it's");
    EXPECT_EQ(row.account_password, "p'1");
    EXPECT_EQ(row.affiliate_pid, "a");
    EXPECT_EQ(row.affiliate_union, "b");
    const StoredRows all(*db, QStringLiteral("select * from %1 order by rowid").arg(settings_fields::name));
    ASSERT_EQ(all.record_count(), 2);
    EXPECT_TRUE(all.value_at(1, settings_fields::account_user).isNull());
}

TEST(StoreFullDisk, AFullDiskIsNamedAndLosesNothing)
{
    TempWorkDir dir;
    const QString folder = dir.file("small");
    hh::testing::SmallDisk disk(folder, 3);
    HH_NEED_SMALL_DISK(disk);
    const QString path = folder + "/hhmd.dat";
    Database::create(path, kPassword);
    auto db = Database::open(path, kPassword);
    db->exec("create table notes(id integer primary key, body text)");
    db->exec("insert into notes(body) values (?)", {QStringLiteral("kept")});

    ASSERT_GT(disk.fill(), 0);
    const std::string e = error_of([&] {
        for (int i = 0; i < 64; ++i)
            db->exec("insert into notes(body) values (?)", {QString(200000, QLatin1Char('x'))});
    });
    EXPECT_NE(e.find("磁盘已满"), std::string::npos) << e;
    EXPECT_NE(e.find("清理磁盘空间"), std::string::npos) << e;

    ASSERT_TRUE(disk.unfill());
    StoredRows q(*db, "select body from notes order by id");
    ASSERT_GE(q.record_count(), 1);
    EXPECT_EQ(q.text_at(0, "body"), "kept");
    db->exec("insert into notes(body) values (?)", {QStringLiteral("after")});
    db.reset();
    auto reopened = Database::open(path, kPassword);
    StoredRows again(*reopened, "select body from notes where body = 'after'");
    EXPECT_EQ(again.record_count(), 1);
}
