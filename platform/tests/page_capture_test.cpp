/*
 * Checks how served HTML bytes become the text the page readers work on. capture_page
 * re-serializes a document with upper-case tag names and double-quoted attributes. It puts line
 * breaks after <HTML> and </HEAD>, before each row and cell, and before </BODY>, so
 * PageText::page_line yields one row start or one cell per line for cell_value to read.
 * capture_table_rows keeps only rows and cells in that framing, and html_to_text flattens markup
 * to plain text. The charset is taken from a byte-order mark, the Content-Type header or a meta
 * tag, and PageLimits bounds the input size.
 */
#include "platform/page_capture.h"
#include "platform/page_text.h"
#include "platform/text_codec.h"
#include "testing/case_name.h"

#include <gtest/gtest.h>

namespace hh {
namespace {

// The framing capture_page adds around a body when the markup brings no html, head or body of its
// own; for example, frame("u12345") puts the text right after <BODY>.
QString frame(const QString& body)
{
    return "<HTML>\r\n<HEAD></HEAD>\r\n<BODY>" + body + "\r\n</BODY></HTML>";
}

struct CaptureCase {
    const char* name;
    const char* markup;
    QString expected;
};

class CaptureTest : public ::testing::TestWithParam<CaptureCase> {};

// Every case declares UTF-8 in the header, so only the markup varies.
TEST_P(CaptureTest, Serializes)
{
    EXPECT_EQ(capture_page(QByteArray(GetParam().markup), "text/html; charset=utf-8"), GetParam().expected);
}

// Runs of white space collapse to one space, and each table gains a TBODY. Both &nbsp; and a raw
// U+00A0 come out as &nbsp;, a &quot; in text comes out as a plain quote, and attribute values get
// &amp;, &quot; and &lt; escaped. Script and style text is kept raw, while comments and the
// doctype vanish. Unknown names are upper-cased, and a bare attribute gets an empty value. In an
// attribute, a decoded CR stays &#13; but the LF is written raw. Malformed root markup turns the
// second <html into an attribute name.
INSTANTIATE_TEST_SUITE_P(
    Markup, CaptureTest,
    ::testing::Values(
        CaptureCase{"LowerCaseAndStrayWhiteSpace",
                    "<html>\n<head>\n<title>Result</title>\n</head>\n<body>\n<table>\n  <tr>\n    <td>857</td>\n"
                    "    <td>  手机 \t\n  壳 </td>\n  </tr>\n</table>\n</body>\n</html>\n",
                    QString::fromUtf8("<HTML>\r\n<HEAD><TITLE>Result</TITLE></HEAD>\r\n<BODY> <TABLE><TBODY>\r\n"
                                      "<TR>\r\n<TD>857</TD>\r\n<TD> 手机 壳 </TD></TR></TBODY></TABLE> \r\n"
                                      "</BODY></HTML>")},
        CaptureCase{"NestedTablesAndRowAttributes",
                    "<table><tr class=x><td>out<table><tr><th>in</th></tr></table></td></tr></table>",
                    frame("<TABLE><TBODY>\r\n<TR class=\"x\">\r\n<TD>out<TABLE><TBODY>\r\n<TR>\r\n<TH>in</TH>"
                          "</TR></TBODY></TABLE></TD></TR></TBODY></TABLE>")},
        CaptureCase{"NoRows", "<p>Hello <b>there</b></p>", frame("<P>Hello <B>there</B></P>")},
        CaptureCase{"AccountPage", "<html><head></head><body>u12345</body></html>", frame("u12345")},
        CaptureCase{"BareText", "u12345", frame("u12345")},
        CaptureCase{"Escaping",
                    "<table><tr><td>a&amp;b &lt;c&gt; d&nbsp;e\xC2\xA0" "f &quot;</td>"
                    "<td><a href=\"x?a=1&b=2\" title='say \"hi\" <b>'>l</a></td></tr></table>",
                    frame("<TABLE><TBODY>\r\n<TR>\r\n<TD>a&amp;b &lt;c&gt; d&nbsp;e&nbsp;f \"</TD>\r\n"
                          "<TD><A href=\"x?a=1&amp;b=2\" title=\"say &quot;hi&quot; &lt;b&gt;\">l</A></TD>"
                          "</TR></TBODY></TABLE>")},
        CaptureCase{"CommentsDoctypeAndScripts",
                    "<!DOCTYPE html><!-- c --><html><head><script>if (a < b && c > d) x = '<TR>';</script>"
                    "<style>p > a { }</style></head><body><!-- x -->t</body></html><!-- after -->",
                    "<HTML>\r\n<HEAD><SCRIPT>if (a < b && c > d) x = '<TR>';</SCRIPT><STYLE>p > a { }</STYLE>"
                    "</HEAD>\r\n<BODY>t\r\n</BODY></HTML>"},
        CaptureCase{"VoidAndUnknownElements",
                    "<p>a<br>b<img src=p.jpg><my-Tag data-x=1>c</my-tag><input type=checkbox checked></p>",
                    frame("<P>a<BR>b<IMG src=\"p.jpg\"><MY-TAG data-x=\"1\">c</MY-TAG>"
                          "<INPUT type=\"checkbox\" checked=\"\"></P>")},
        CaptureCase{"DecodedLineBreakInAttribute", "<table><tr><td title=\"a&#13;&#10;b\">x</td></tr></table>",
                    frame("<TABLE><TBODY>\r\n<TR>\r\n<TD title=\"a&#13;\nb\">x</TD></TR></TBODY></TABLE>")},
        CaptureCase{"RootWithAttributes", "<html lang=zh-CN\n<html><body>x</body></html>",
                    "<HTML lang=\"zh-CN\" <html=\"\">\r\n<HEAD></HEAD>\r\n<BODY>x\r\n</BODY></HTML>"},
        CaptureCase{"Empty", "", frame("")}),
    hh::testing::CaseName());

// The length 48 keeps the two NUL bytes inside the array, which would otherwise end at the first
// one. Both capture functions must turn each NUL into U+FFFD within its own cell, so there are
// still exactly two cells.
TEST(PageCaptureTest, ANulByteLeavesItsCellUnreadableInsteadOfJoiningIt)
{
    const QByteArray body("<table><tr><td>2\0 0</td><td>3\0</td></tr></table>", 48);
    for (const QString& text : {capture_page(body, "text/html; charset=utf-8"),
                                capture_table_rows(body, "text/html; charset=utf-8")}) {
        PageText page;
        page.set_text(text);
        QStringList cells;
        // Collects only lines that begin with a cell, since capture starts each cell on its own
        // line.
        for (int n = 0; n < page.line_count(); ++n)
            if (page.page_line(n).startsWith(QLatin1String("<TD>")))
                cells << cell_value(page.page_line(n));
        ASSERT_EQ(cells.size(), 2) << qPrintable(text);
        EXPECT_EQ(cells[0], QStringLiteral("2\uFFFD 0"));
        EXPECT_EQ(cells[1], QStringLiteral("3\uFFFD"));
    }
}

// A row-start line is the bare <TR>. A row with attributes serializes as <TR class="x"> and must
// not be counted, so only the second row is found, and its next line holds 2.
TEST(PageCaptureTest, RowWithAttributesIsNoRowStart)
{
    PageText page;
    page.set_text(capture_page("<table><tr class=\"x\"><td>1</td></tr><tr><td>2</td></tr></table>"));
    int row_starts = 0;
    for (int i = 0; i < page.line_count(); ++i)
        if (page.page_line(i).contains("<TR>")) {
            ++row_starts;
            EXPECT_EQ(cell_value(page.page_line(i + 1)), "2");
        }
    EXPECT_EQ(row_starts, 1);
}

TEST(PageCaptureTest, AccountPageHasItsNameOnLineTwo)
{
    PageText page;
    page.set_text(capture_page("<html><head><title>a</title></head><body>u12345</body></html>"));
    ASSERT_EQ(page.line_count(), 4);
    EXPECT_EQ(page.page_line(0), "<HTML>");
    EXPECT_EQ(page.page_line(1), "<HEAD><TITLE>a</TITLE></HEAD>");
    EXPECT_EQ(page.page_line(2), "<BODY>u12345");
    EXPECT_EQ(page.page_line(3), "</BODY></HTML>");
}

// Every case must decode the cell back to the same two characters. Across the cases, a byte-order
// mark beats the header and the header beats a meta tag. Quoted and GB2312 names are understood,
// and with nothing declared the bytes are still read correctly as UTF-8 or as GBK.
TEST(PageCaptureTest, FindsTheCharset)
{
    const QString phone = QString::fromUtf8("手机");
    const QByteArray cell_gbk = "<table><tr><td>" + to_gbk(phone) + "</td></tr></table>";
    const QByteArray cell_utf8 = "<table><tr><td>" + phone.toUtf8() + "</td></tr></table>";
    struct Case {
        const char* name;
        QByteArray body;
        QByteArray content_type;
    } cases[] = {
        {"meta charset", "<html><head><meta charset=gbk></head><body>" + cell_gbk, ""},
        {"meta http-equiv",
         "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=GB2312\"></HEAD><BODY>"
             + cell_gbk,
         "text/html"},
        {"header", cell_gbk, "text/html; charset=GBK"},
        {"quoted header", cell_gbk, "text/html;charset=\"gbk\""},
        {"header wins over meta", "<meta charset=\"utf-8\">" + cell_gbk, "text/html; charset=gbk"},
        {"undeclared UTF-8", cell_utf8, ""},
        {"undeclared GBK", cell_gbk, "text/html"},
        {"declared UTF-8", "<meta charset='utf-8'>" + cell_utf8, ""},
        {"byte-order mark wins", "\xEF\xBB\xBF" + cell_utf8, "text/html; charset=gbk"},
    };
    for (const Case& c : cases) {
        PageText page;
        page.set_text(capture_page(c.body, c.content_type));
        bool found = false;
        for (int i = 0; i < page.line_count(); ++i)
            found = found || cell_value(page.page_line(i)) == phone;
        EXPECT_TRUE(found) << c.name << ": " << page.text().toStdString();
    }
}

// capture_table_rows keeps rows and cells only, joined by CRLF. Row attributes are dropped and TH
// cells are written as TD, as the first case shows. A cell outside any row opens one, as "x<td>d"
// after the table does.
TEST(TableRowsTest, OnlyRowsAndCellsInThePageFraming)
{
    const struct {
        const char* markup;
        const char* rows;
    } cases[] = {
        {"<html><body><h3>价格走势</h3><table><tr class=\"head\"><th>时间</th><th>价格</th></tr>"
         "<TR><TD>2024-05-01 12:00:00</TD><TD>199.5</TD></TR></table><p>页脚</p></body></html>",
         "<TR>\r\n<TD>时间</TD>\r\n<TD>价格</TD></TR>\r\n<TR>\r\n<TD>2024-05-01 12:00:00</TD>\r\n<TD>199.5</TD></TR>"},
        // Cells and rows left open close at the next one or at the table's end.
        {"<table><tr><td> a \r\n b <td>c</table>x<td>d", "<TR>\r\n<TD> a b </TD>\r\n<TD>c</TD></TR>\r\n<TR>\r\n<TD>d</TD></TR>"},
        // Markup in a cell goes, its text and references stay.
        {"<tr><td><b>1</b>&amp;<i>2</i></td></tr>", "<TR>\r\n<TD>1&amp;2</TD></TR>"},
        {"<tr><!-- <td>no</td> --><script><td>no</td></script><style>td{}</style><td>yes</td></tr>",
         "<TR>\r\n<TD>yes</TD></TR>"},
        // Look-alike names are other elements; a "<" that starts nothing is text.
        {"<tr><tdx>1<thead><td>1 < 2</td></tr>", "<TR></TR>\r\n<TR>\r\n<TD>1 < 2</TD></TR>"},
        // Cut off inside markup, or never closed: what came before stays.
        {"<tr><td>1</td><td", "<TR>\r\n<TD>1</TD></TR>"},
        {"<tr><td>1</td><script>", "<TR>\r\n<TD>1</TD></TR>"},
        {"<tr><td>1<!--", "<TR>\r\n<TD>1</TD></TR>"},
        {"no table", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(capture_table_rows(QByteArray(c.markup), "text/html; charset=utf-8"), QString::fromUtf8(c.rows))
            << c.markup;
}

// 101 bytes against a 100-byte limit must throw PageRefused rather than return partial text.
TEST(TableRowsTest, SizeLimitAndDeepMarkup)
{
    PageLimits limits;
    limits.max_bytes = 100;
    EXPECT_THROW(capture_table_rows(QByteArray(101, 'a'), {}, limits), PageRefused);
    // Nesting costs nothing here: a million open elements read in one pass.
    const QByteArray deep = QByteArray("<tr><td>1") + QByteArray("<div>").repeated(1000000) + "</td></tr>";
    EXPECT_EQ(capture_table_rows(deep, "text/html; charset=utf-8"), QStringLiteral("<TR>\r\n<TD>1</TD></TR>"));
    // GBK by the header, as every page of the service.
    EXPECT_EQ(capture_table_rows(to_gbk("<tr><td>价格</td></tr>"), "text/html; charset=gbk"),
              QStringLiteral("<TR>\r\n<TD>价格</TD></TR>"));
}

// html_to_text decodes references, drops tags, and collapses and trims white space. br and p
// boundaries become single spaces, and script, style and title text is left out.
TEST(HtmlToTextTest, RendersPlainText)
{
    struct Case {
        const char* markup;
        const char* text;
    } cases[] = {
        {"", ""},
        {"http://item.example.com/item.htm?id=1&amp;pid=mm_1&amp;u=2", "http://item.example.com/item.htm?id=1&pid=mm_1&u=2"},
        {"<a href='x'>Link &lt;b&gt; &#25163;</a>", "Link <b> 手"},
        {"  a \n\t b  ", "a b"},
        {"a<br>b", "a b"},
        {"<p>x</p><p>y</p>", "x y"},
        {"<script>var a;</script><style>p{}</style>z", "z"},
        {"<TD>a&amp;b</TD>", "a&b"},
        {"<title>t</title>", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(html_to_text(QString::fromUtf8(c.markup)), QString::fromUtf8(c.text)) << c.markup;
}

} // namespace
} // namespace hh
