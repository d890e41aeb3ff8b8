/*
 * Checks CSV output: csv_bytes turns columns and rows into file bytes, and export_csv writes those
 * bytes to a path. The field cases cover quoting, formula guarding and number cleanup for each
 * column kind. Each one places its cell in a two-column table and compares the whole output, which
 * starts with a UTF-8 BOM and a header line, with CRLF line ends. The file tests check that an
 * export replaces an old file and leaves nothing else behind. They also check that each unwritable
 * target raises FileWriteError naming the path, while a snapshot of the temporary folder stays
 * unchanged.
 */
#include "platform/atomic_file.h"
#include "platform/csv_export.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace hh {
namespace {

// Every expected export begins with these UTF-8 byte order mark bytes.
const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

// One cell in a column of the given kind and the field it becomes.
struct FieldCase {
    // Used as the generated test's name and when gtest prints the case.
    const char* name;
    CsvColumn::Kind kind;
    const char* cell;
    const char* field;
};

// gtest calls this to print a failing case by its name rather than its raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class CsvField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CsvField, IsWrittenAsExpected)
{
    const FieldCase& c = GetParam();
    // A second column keeps the field from being the whole line, so a blank cell and
    // the separators around it are seen as well.
    const QByteArray bytes = csv_bytes({{QStringLiteral("t"), c.kind}, {QStringLiteral("end"), CsvColumn::Text}},
                                       {{QString::fromUtf8(c.cell), QStringLiteral("x")}});
    // For the "comma" case this expects BOM, "t,end\r\n", "\"红色,蓝色\",x\r\n".
    EXPECT_EQ(bytes, kBom + "t,end\r\n" + QByteArray(c.field) + ",x\r\n");
}

// In text columns, a field is quoted when it holds a comma, quote, line break or a leading or
// trailing blank (U+3000 included), and inner quotes are doubled. Fields beginning with =, +, -, @
// or tab get a leading apostrophe, inside the quotes when both apply. Number columns drop currency
// signs, blanks and a plus sign, but keep the digits as written. Cells that are not numbers fall
// back to text rules, so "1,299" is quoted and "-" is guarded. Price columns keep only amounts in
// range and write an empty field otherwise. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cells, CsvField,
    ::testing::Values(
        FieldCase{"plain", CsvColumn::Text, "ipod nano", "ipod nano"},
        FieldCase{"chinese_stays_utf8", CsvColumn::Text, "苹果手机 16G", "苹果手机 16G"},
        FieldCase{"empty", CsvColumn::Text, "", ""},
        FieldCase{"comma", CsvColumn::Text, "红色,蓝色", "\"红色,蓝色\""},
        FieldCase{"quote_doubled", CsvColumn::Text, "13\" 笔记本", "\"13\"\" 笔记本\""},
        FieldCase{"only_quotes", CsvColumn::Text, "\"\"", "\"\"\"\"\"\""},
        FieldCase{"line_feed", CsvColumn::Text, "第一行\n第二行", "\"第一行\n第二行\""},
        FieldCase{"crlf_kept", CsvColumn::Text, "a\r\nb", "\"a\r\nb\""},
        FieldCase{"leading_blank", CsvColumn::Text, " a", "\" a\""},
        FieldCase{"trailing_blank", CsvColumn::Text, "a ", "\"a \""},
        FieldCase{"ideographic_blank", CsvColumn::Text, "包邮\u3000", "\"包邮\u3000\""},
        FieldCase{"inner_blank_unquoted", CsvColumn::Text, "a b", "a b"},
        FieldCase{"link_whole", CsvColumn::Text,
                  "http://item.jd.com/100.html?unionId=2718281828&ids=1,2#top",
                  "\"http://item.jd.com/100.html?unionId=2718281828&ids=1,2#top\""},
        FieldCase{"link_plain", CsvColumn::Text, "http://s.taobao.com/item.htm?id=7&pid=mm_1_2_3",
                  "http://s.taobao.com/item.htm?id=7&pid=mm_1_2_3"},
        FieldCase{"formula_equals", CsvColumn::Text, "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        FieldCase{"formula_plus", CsvColumn::Text, "+1", "'+1"},
        FieldCase{"formula_minus", CsvColumn::Text, "-20%优惠", "'-20%优惠"},
        FieldCase{"formula_at", CsvColumn::Text, "@SUM(A1)", "'@SUM(A1)"},
        FieldCase{"formula_tab", CsvColumn::Text, "\tx", "'\tx"},
        FieldCase{"price_bare", CsvColumn::Number, "199.5", "199.5"},
        FieldCase{"price_whole", CsvColumn::Number, "88", "88"},
        FieldCase{"price_digits_kept", CsvColumn::Number, "199.50", "199.50"},
        FieldCase{"price_yuan_sign_dropped", CsvColumn::Number, "￥1299.00", "1299.00"},
        FieldCase{"price_half_width_yuan", CsvColumn::Number, "¥ 6", "6"},
        FieldCase{"price_blanks_dropped", CsvColumn::Number, " 12.3 ", "12.3"},
        FieldCase{"price_negative_not_guarded", CsvColumn::Number, "-3.5", "-3.5"},
        FieldCase{"price_plus_dropped", CsvColumn::Number, "+3", "3"},
        FieldCase{"price_empty", CsvColumn::Number, "", ""},
        FieldCase{"price_not_a_number_kept", CsvColumn::Number, "面议", "面议"},
        FieldCase{"price_two_points_kept", CsvColumn::Number, "1.2.3", "1.2.3"},
        FieldCase{"price_grouped_kept_as_text", CsvColumn::Number, "1,299", "\"1,299\""},
        FieldCase{"price_sign_alone", CsvColumn::Number, "-", "'-"},
        // A price column writes a readable price or nothing: no made-up figure is summed.
        FieldCase{"strict_price_kept", CsvColumn::Price, "￥199.50", "199.50"},
        FieldCase{"strict_price_whole", CsvColumn::Price, " 88 ", "88"},
        FieldCase{"strict_price_nan", CsvColumn::Price, "NaN", ""},
        FieldCase{"strict_price_inf", CsvColumn::Price, "inf", ""},
        FieldCase{"strict_price_negative", CsvColumn::Price, "-5", ""},
        FieldCase{"strict_price_exponent", CsvColumn::Price, "1e308", ""},
        FieldCase{"strict_price_three_decimals", CsvColumn::Price, "1.234", ""},
        FieldCase{"strict_price_text", CsvColumn::Price, "面议", ""},
        FieldCase{"strict_price_billion", CsvColumn::Price, "1000000000", ""}),
    [](const ::testing::TestParamInfo<FieldCase>& row) { return std::string(row.param.name); });

// The header with ", " is quoted like any field. Rows keep the given order, b before a. In the
// Number column, "￥2.00" becomes 2.00.
TEST(CsvBytes, TitlesRowsAndOrder)
{
    const QList<CsvColumn> columns = {{QStringLiteral("商品名称"), CsvColumn::Text},
                                      {QStringLiteral("价格"), CsvColumn::Number},
                                      {QStringLiteral("商家, 类型"), CsvColumn::Text}};
    const QList<CsvRow> rows = {{QStringLiteral("b"), QStringLiteral("￥2.00"), QStringLiteral("京东商城")},
                                {QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("淘宝网")}};
    EXPECT_EQ(csv_bytes(columns, rows), kBom + QStringLiteral("商品名称,价格,\"商家, 类型\"\r\n"
                                                                "b,2.00,京东商城\r\n"
                                                                "a,1,淘宝网\r\n")
                                                    .toUtf8());
    // With no rows the output is the BOM and the header line alone.
    EXPECT_EQ(csv_bytes(columns, {}), kBom + QStringLiteral("商品名称,价格,\"商家, 类型\"\r\n").toUtf8());
}

// A row must hold exactly as many cells as there are columns. Rows that are shorter or longer both
// throw.
TEST(CsvBytes, RowOfWrongWidthIsRefused)
{
    const QList<CsvColumn> columns = {{QStringLiteral("a"), CsvColumn::Text}, {QStringLiteral("b"), CsvColumn::Text}};
    EXPECT_THROW(csv_bytes(columns, {{QStringLiteral("1")}}), std::invalid_argument);
    EXPECT_THROW(csv_bytes(columns, {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}}),
                 std::invalid_argument);
}

// The shared table for the file tests: a text name and a number price.
const QList<CsvColumn> kColumns = {{QStringLiteral("名称"), CsvColumn::Text}, {QStringLiteral("价格"), CsvColumn::Number}};
const QList<CsvRow> kRows = {{QStringLiteral("手链"), QStringLiteral("35")}};

QByteArray read_all(const QString& path)
{
    QFile file(path);
    // An unreadable file yields a marker that matches no expected content, instead of an empty
    // array that could match.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The old file is longer than the new content, so any leftover tail would fail the byte
// comparison.
TEST(CsvExport, WritesTheFileAndReplacesAnOldOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("结果.csv");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older, longer export that must not show through");
    old.close();
    export_csv(path, kColumns, kRows);
    EXPECT_EQ(read_all(path), csv_bytes(kColumns, kRows));
    // QDir::Hidden also lists dot-files, so a leftover temporary file would appear in this list.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"结果.csv"}));
}

// A place the export cannot write to, made fresh in a temporary folder.
struct UnwritableCase {
    const char* name;
    // Builds the case's setup inside the given folder and returns the target path, or an empty
    // string when the case cannot fail for this user.
    std::function<QString(const QTemporaryDir&)> make;   // gives the target path
};

void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

class CsvExportFailure : public ::testing::TestWithParam<UnwritableCase> {};

// Everything in the temporary folder with its bytes, to see that a failure changed nothing.
QMap<QString, QByteArray> snapshot(const QTemporaryDir& dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        files.insert(info.filePath(), info.isFile() ? read_all(info.filePath()) : "<folder>");
    }
    return files;
}

// Gives a folder its write permission back, so that the temporary folder can go.
struct WritableAgain {
    QString folder;
    ~WritableAgain() { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
};

TEST_P(CsvExportFailure, NamesTheFileAndLeavesEverythingAsItWas)
{
    QTemporaryDir dir;
    // This is declared after dir, so it is destroyed first and the folder becomes writable before
    // QTemporaryDir removes it.
    const WritableAgain restore{dir.filePath("ro")};
    const QString path = GetParam().make(dir);
    // The read-only case returns an empty path when access() reports the folder is still writable.
    if (path.isEmpty())
        GTEST_SKIP() << "permissions do not bind this user";
    // Recorded so the test can check that the failure neither created nor removed the target.
    const bool existed = QFileInfo::exists(path);
    // Taken after make(), so the prepared files are part of what must survive.
    const QMap<QString, QByteArray> before = snapshot(dir);
    try {
        export_csv(path, kColumns, kRows);
        // Reached only when export_csv returned without throwing.
        FAIL() << "no error writing " << path.toStdString();
    } catch (const FileWriteError& e) {
        // The path must appear in the message and also be given separately, with a non-empty
        // reason.
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(path), -1) << e.what();
        EXPECT_EQ(e.path(), path);
        EXPECT_FALSE(e.reason().isEmpty());
    }
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_EQ(QFileInfo::exists(path), existed);
}

// Creates a file holding the given bytes. On failure it records a test failure but still returns
// the full path, so the case can run on.
QString file_in(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    // The short-write check catches a partial write as well as a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot prepare " << name.toStdString();
    return file.fileName();
}

// Each case defeats the write differently: a missing parent, a parent that is a regular file, a
// target that is a folder, /proc, and a read-only folder.
INSTANTIATE_TEST_SUITE_P(
    Places, CsvExportFailure,
    ::testing::Values(
        UnwritableCase{"missing_folder", [](const QTemporaryDir& dir) { return dir.filePath("gone/out.csv"); }},
        UnwritableCase{"under_a_file",
                       [](const QTemporaryDir& dir) { return file_in(dir, "plain", "kept") + "/out.csv"; }},
        UnwritableCase{"target_is_a_folder",
                       [](const QTemporaryDir& dir) {
                           QDir(dir.path()).mkdir("out.csv");
                           // The file inside the folder puts the folder's contents into the
                           // snapshot, so deleting or replacing the folder would show.
                           file_in(dir, "out.csv/inside", "kept");
                           return dir.filePath("out.csv");
                       }},
        // The process file system takes no new files, whoever asks.
        UnwritableCase{"system_folder", [](const QTemporaryDir&) { return QStringLiteral("/proc/out.csv"); }},
        // A read-only folder holding an earlier export, which must survive.
        UnwritableCase{"read_only_folder",
                       [](const QTemporaryDir& dir) {
                           QDir(dir.path()).mkdir("ro");
                           // The earlier export is in the snapshot and must be byte-for-byte the
                           // same afterwards.
                           file_in(dir, "ro/out.csv", "earlier export");
                           // Read and execute without write still allow listing and entering the
                           // folder, but not creating or renaming files in it.
                           QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner);
                           // The superuser writes regardless of permissions.
                           return access(QFile::encodeName(dir.filePath("ro")).constData(), W_OK) == 0
                                      ? QString()
                                      : dir.filePath("ro/out.csv");
                       }}),
    [](const ::testing::TestParamInfo<UnwritableCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace hh
