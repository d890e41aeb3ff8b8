/*
 * Tests for the helpers that pages are read through. PageText splits a captured page at CRLF only.
 * It caps each line it hands out at 4096 bytes, measured with to_gbk, and never cuts a character
 * in two. cell_value then cuts one table cell's text from such a line. The codec tests pin GBK
 * round trips, replacement of broken bytes, decoding by charset name and percent-encoding of GBK
 * bytes. get_temp_path is checked against combinations of TMPDIR, XDG_CACHE_HOME and HOME, each
 * set through a scoped override that restores the environment after the case.
 */
#include "platform/page_text.h"
#include "platform/temp_path.h"
#include "platform/text_codec.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace hh {
namespace {

struct CellCase {
    const char* line;
    const char* value;
};

class CellValueTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellValueTest, CutsTheCell)
{
    EXPECT_EQ(cell_value(QString::fromUtf8(GetParam().line)), QString::fromUtf8(GetParam().value));
}

// The cases show the rule: the first four characters are dropped whatever they are, and the value
// runs to the first upper-case "</TD>", or is empty with no such close. So "x<TD>a</TD>" gives
// ">a", "<TD>a</td>" gives nothing, and inner spaces and entities are kept.
INSTANTIATE_TEST_SUITE_P(Examples, CellValueTest,
                         ::testing::Values(CellCase{"<TD>857</TD>", "857"},
                                           CellCase{"<TD>a</TD></TR>", "a"},
                                           CellCase{"<TD></TD>", ""},
                                           CellCase{"<TH>x</TH>", ""},
                                           CellCase{"<TD>a</TD><TD>b</TD>", "a"},
                                           CellCase{"x<TD>a</TD>", ">a"},
                                           CellCase{"", ""},
                                           CellCase{"<TD>", ""},
                                           CellCase{"</TD>", ""},
                                           CellCase{"<TD>a</td>", ""},
                                           CellCase{"<TD> 手机 &amp; </TD>", " 手机 &amp; "},
                                           CellCase{"<TD>x</TD", ""}));

TEST(PageTextTest, SplitsAtCrLfOnly)
{
    PageText page;
    // A lone \n or \r stays inside its line.
    page.set_text("<HTML>\r\n<TR>\r\n<TD>a\nb</TD>\r<TD>c</TD>\r\n</HTML>");
    ASSERT_EQ(page.line_count(), 4);
    EXPECT_EQ(page.page_line(0), "<HTML>");
    EXPECT_EQ(page.page_line(1), "<TR>");
    EXPECT_EQ(page.page_line(2), "<TD>a\nb</TD>\r<TD>c</TD>");
    EXPECT_EQ(page.page_line(3), "</HTML>");
}

TEST(PageTextTest, FinalEmptyLineIsNotCounted)
{
    struct Case {
        const char* text;
        int lines;
    } cases[] = {
        {"", 0}, {"a", 1}, {"a\r\n", 1}, {"a\r\nb", 2}, {"a\r\n\r\n", 2}, {"\r\n", 1}, {"\r\n\r\nb", 3},
    };
    // A CRLF ends a line rather than opening one, so a trailing one adds no line. Yet "\r\n" alone
    // is one empty line, and "a\r\n\r\n" is two lines.
    for (const Case& c : cases) {
        PageText page;
        page.set_text(c.text);
        EXPECT_EQ(page.line_count(), c.lines) << c.text;
        EXPECT_EQ(page.empty(), c.lines == 0) << c.text;
    }
}

TEST(PageTextTest, ReadingOutsideTheLinesGivesEmpty)
{
    PageText page;
    page.set_text("<TR>\r\n<TD>1</TD>\r\n");
    // Index 2 would be the empty text after the final CRLF, which is not a line.
    EXPECT_EQ(page.page_line(2), "");
    EXPECT_EQ(page.page_line(1000), "");
    EXPECT_EQ(page.page_line(-1), "");
    // After clear the page behaves as one never set.
    page.clear();
    EXPECT_TRUE(page.empty());
    EXPECT_EQ(page.page_line(0), "");
    EXPECT_EQ(page.text(), "");
}

TEST(PageTextTest, LongCellLosesItsCloseAfter4096Bytes)
{
    // 5000 bytes in GBK: the closing tag lies past what a reader sees.
    const QString value = "a" + QString(2495, QChar(u'手'));
    const QString line = "<TD>" + value + "</TD>";
    // 4 + 1 + 2495 × 2 + 5 = 5000 bytes.
    ASSERT_EQ(to_gbk(line).size(), 5000);
    PageText page;
    page.set_text("<TR>\r\n" + line + "\r\n");
    const QString seen = page.page_line(1);
    // One more character would make 4097 bytes, over the 4096 cap, so the cut falls at 4095.
    EXPECT_EQ(to_gbk(seen).size(), 4095);   // "<TD>a" and 2045 two-byte characters
    EXPECT_EQ(cell_value(seen), "");
    // Uncut, the same line gives the whole value, so only the cap loses it.
    EXPECT_EQ(cell_value(line), value);
}

TEST(PageTextTest, CutNeverSplitsACharacter)
{
    struct Case {
        QString line;
        int expected_bytes;
    } cases[] = {
        // 4095 ASCII bytes, then a two-byte character that does not fit.
        {QString(4095, u'a') + QString(10, QChar(u'机')), 4095},
        {QString(4094, u'a') + QString(10, QChar(u'机')), 4096},
        // A character outside GBK takes four bytes in GB18030 (here a surrogate pair).
        {QString(4093, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "b", 4093},
        {QString(4092, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "b", 4096},
        {QString(4096, u'a'), 4096},
        {QString(9000, u'a'), 4096},
    };
    // A two-byte character does not fit after 4095 bytes but fits exactly after 4094. A four-byte
    // character after 4093 would reach 4097 and is dropped with all that follows; after 4092 it
    // fills the cap.
    for (const Case& c : cases) {
        PageText page;
        page.set_text(c.line);
        const QString seen = page.page_line(0);
        EXPECT_EQ(to_gbk(seen).size(), c.expected_bytes);
        // What is seen is always a prefix of the original, never altered.
        EXPECT_TRUE(c.line.startsWith(seen));
        // The cut never leaves half a surrogate pair behind.
        EXPECT_FALSE(seen.back().isHighSurrogate());
    }
}

TEST(TextCodecTest, GbkRoundTrip)
{
    const QString text = QString::fromUtf8("手机 iPhone 5s ￥3999 «»");
    const QByteArray gbk = to_gbk(text);
    EXPECT_EQ(to_gbk(QString::fromUtf8("手机")), QByteArray("\xCA\xD6\xBB\xFA"));
    // Every character here, symbols included, has a GBK form, so decoding gives the text back
    // exactly.
    EXPECT_EQ(from_gbk(gbk), text);
    EXPECT_EQ(to_gbk({}), QByteArray());
    EXPECT_EQ(from_gbk({}), QString());
}

TEST(TextCodecTest, BrokenBytesBecomeReplacementCharacters)
{
    // A lead byte followed by ASCII: the ASCII survives, as in a browser.
    EXPECT_EQ(from_gbk(QByteArray("a\xCA b")), QString::fromUtf8("a\xEF\xBF\xBD b"));
    // An invalid lead byte becomes one replacement character without swallowing the tag after it;
    // a lead byte at the very end does the same.
    EXPECT_EQ(from_gbk(QByteArray("\xFF<td>")), QString::fromUtf8("\xEF\xBF\xBD<td>"));
    EXPECT_EQ(from_gbk(QByteArray("a\xCA")), QString::fromUtf8("a\xEF\xBF\xBD"));
    // A lone surrogate cannot be encoded; it becomes '?'.
    QString lone = "x";
    lone.append(QChar(0xD800));
    lone.append("y");
    EXPECT_EQ(to_gbk(lone), QByteArray("x?y"));
}

TEST(TextCodecTest, DecodesByCharsetName)
{
    const QByteArray gbk("\xCA\xD6\xBB\xFA");
    const QByteArray utf8("\xE6\x89\x8B\xE6\x9C\xBA");
    const QString phone = QString::fromUtf8("手机");
    struct Case {
        QByteArray bytes;
        QByteArray charset;
    } cases[] = {
        {gbk, "gbk"}, {gbk, "GBK"}, {gbk, "gb2312"}, {gbk, "GB18030"}, {gbk, "x-gbk"}, {gbk, " \"gbk\" "},
        {utf8, "utf-8"}, {utf8, "UTF8"}, {utf8, ""}, {gbk, ""}, {utf8, "no-such-charset"}, {gbk, "no-such-charset"},
        {gbk, "us-ascii"},
    };
    // Names match without regard to case, with spaces and quotes trimmed, and the GB-family
    // aliases decode alike. With an empty or unknown name either byte form still decodes
    // correctly, and an ASCII name does not stop GBK bytes decoding.
    for (const Case& c : cases)
        EXPECT_EQ(decode_text(c.bytes, c.charset), phone) << c.charset.constData();
    // A charset outside the GB family and UTF-8 is honoured as named.
    EXPECT_EQ(decode_text("caf\xE9", "iso-8859-1"), QString::fromUtf8("café"));
}

TEST(TextCodecTest, PercentEncodesGbkBytes)
{
    struct Case {
        const char* value;
        const char* encoded;
    } cases[] = {
        {"a&b", "a%26b"},       {"a b", "a%20b"},   {"a+b", "a%2Bb"},   {"a#b", "a%23b"},
        {"100%", "100%25"},     {"手机", "%CA%D6%BB%FA"}, {"Az09-._~", "Az09-._~"}, {"", ""},
        {"a/b?c=d", "a%2Fb%3Fc%3Dd"},
    };
    // Only letters, digits and -._~ stay literal. Every other GBK byte, space and + included,
    // becomes %XX in upper-case hex.
    for (const Case& c : cases)
        EXPECT_EQ(percent_encode_gbk(QString::fromUtf8(c.value)), QByteArray(c.encoded)) << c.value;
}

// Sets an environment variable for one scope and puts the old value back.
class EnvOverride {
public:
    // A null value unsets the variable; whether it was set, and its old value, are taken before
    // any change.
    EnvOverride(const char* name, const QByteArray* value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvOverride()
    {
        // An originally unset variable is unset again, so no case leaks into the next.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Not copied: the name must outlive the override, as string literals do.
    const char* name_;
    bool had_;
    QByteArray old_;
};

TEST(TempPathTest, ChoosesAPerUserFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray own = dir.path().toUtf8();
    const QByteArray cache = (dir.path() + "/cache").toUtf8();
    const QByteArray home = (dir.path() + "/home").toUtf8();
    const QByteArray shared = "/tmp";
    const QByteArray empty;
    const QByteArray relative = "relative/cache";
    struct Case {
        const QByteArray* tmpdir;
        const QByteArray* xdg;
        const QByteArray* home;
        QString expected;
    } cases[] = {
        {&own, &cache, &home, dir.path() + "/"},
        {&empty, &cache, &home, dir.path() + "/cache/"},
        {nullptr, &cache, &home, dir.path() + "/cache/"},
        {&shared, &cache, &home, dir.path() + "/cache/"},
        {nullptr, nullptr, &home, dir.path() + "/home/.cache/"},
        {nullptr, &relative, &home, dir.path() + "/home/.cache/"},
        {nullptr, nullptr, nullptr, QString()},
    };
    // TMPDIR is taken when set to the test's own folder, but passed over when empty, unset or
    // /tmp. Then XDG_CACHE_HOME is used when absolute, else HOME/.cache. With none of them set the
    // path is empty, and each path found ends in a slash.
    for (const Case& c : cases) {
        // Destroyed in reverse order at the end of each iteration, each override restoring its own
        // variable.
        EnvOverride t("TMPDIR", c.tmpdir);
        EnvOverride x("XDG_CACHE_HOME", c.xdg);
        EnvOverride h("HOME", c.home);
        const QString path = get_temp_path();
        EXPECT_EQ(path, c.expected);
        if (!path.isEmpty()) {
            // The chosen folder is also created, such as the cache subfolder that did not exist
            // before.
            EXPECT_TRUE(QDir(path).exists()) << path.toStdString();
        }
    }
}

} // namespace
} // namespace hh
