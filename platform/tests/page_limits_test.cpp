// Pages that cost without bound are refused before they are parsed: too large or nested
// too deep. The depth pass is held against the parser itself: it may count deeper than
// the tree the parser builds, never shallower.
#include "platform/markup_depth.h"
#include "platform/page_capture.h"
#include "platform/page_holder.h"
#include "testing/loopback_server.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>
#include <gumbo.h>
#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

namespace hh {
namespace {

// The depth of the tree the parser builds (html is 1, body 2).
int parsed_depth(const std::string& markup)
{
    // Errors stop being recorded at once, so a badly broken page spends no memory on error
    // records; the tree is still built as usual and only its shape is measured.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, markup.data(), markup.size());
    int deepest = 0;
    struct Frame {
        const GumboNode* node;
        int depth;
    };
    // The root is the html element, hence depth 1. An explicit stack walks the tree instead of
    // recursion, so a deeply nested parse costs heap rather than call stack. The order of visiting
    // does not matter since only the maximum is kept.
    std::vector<Frame> stack{{output->root, 1}};
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, f.depth);
        // Every frame holds an element or template node, and both keep their children in
        // v.element, so this union member is valid for each node popped.
        const GumboVector& children = f.node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            // Text, comment and whitespace children are skipped: they add no level and have no
            // children list to read.
            if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE)
                stack.push_back({child, f.depth + 1});
        }
    }
    // The output is freed with the same options it was parsed with.
    gumbo_destroy_output(&options, output);
    return deepest;
}

// unit repeated count times; "%d" in it becomes the repetition's number, so that no two
// formatting elements are alike.
std::string repeated(const char* prefix, const char* unit, int count, const char* suffix = "")
{
    // For example repeated("<p>", "<b id=%d>", 2, "</p>") gives "<p><b id=0><b id=1></p>": prefix
    // and suffix appear once, and only the unit is repeated and numbered from 0.
    std::string out = prefix;
    const std::string u = unit;
    for (int i = 0; i < count; ++i) {
        std::string copy = u;
        // The search resumes at the start of the inserted number. That number holds only digits,
        // so it can never begin a new "%d", and every placeholder in the unit is replaced, not
        // just the first.
        for (size_t at = copy.find("%d"); at != std::string::npos; at = copy.find("%d", at))
            copy.replace(at, 2, std::to_string(i));
        out += copy;
    }
    return out + suffix;
}

// A named markup shape: prefix once, unit repeated, suffix once.
struct DepthCase {
    const char* name;
    const char* prefix;
    const char* unit;
    const char* suffix;
};

// gtest calls this to print a failing parameter, so the report shows the case's name instead of
// the struct's raw bytes.
void PrintTo(const DepthCase& c, std::ostream* os)
{
    *os << c.name;
}

// Gives each instantiated test the case's name as its suffix. gtest accepts only letters, digits
// and underscores there and needs them unique within the suite, which the names below keep.
std::string case_name(const ::testing::TestParamInfo<DepthCase>& param)
{
    return param.param.name;
}

// Markup that nests by the parser's rules of recovery rather than by plain start tags.
class NeverShallowerTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(NeverShallowerTest, CountsAtLeastTheParsersDepth)
{
    const DepthCase& c = GetParam();
    // Small counts check the first steps of each recovery rule, where miscounts by one would show;
    // 150 carries shapes that keep growing past the depth of 100 checked below.
    for (const int count : {1, 2, 3, 7, 150}) {
        const std::string markup = repeated(c.prefix, c.unit, count, c.suffix);
        const int parsed = parsed_depth(markup);
        const int counted = markup_depth(markup);
        EXPECT_GE(counted, parsed) << count << " x " << c.unit;
        // The limit holds whatever the shape: the parser's tree is never deeper than allowed.
        if (parsed > 100) {
            // A parser tree deeper than 100 must also be reported as deeper than 100, which
            // follows only if the count is never shallower.
            EXPECT_TRUE(nests_deeper_than(markup, 100)) << count << " x " << c.unit;
        }
    }
}

// Each unit leans on a rule where the tree differs from the tags as written. These include
// reopened formatting elements, foster parenting out of tables, SVG and MathML content, and
// ignored or implied end tags. Others hide tags in comments, raw text or quoted attributes.
INSTANTIATE_TEST_SUITE_P(
    Recovery, NeverShallowerTest,
    ::testing::Values(
        DepthCase{"PlainDivs", "", "<div>", ""},
        DepthCase{"SelfClosingDivs", "", "<div/>", ""},
        DepthCase{"UpperCase", "", "<DIV><Span>", ""},
        DepthCase{"IgnoredEndTag", "", "<span><div></span>", ""},
        DepthCase{"EndTagOfNothingOpen", "", "<div></b></td></tr></table></li>", ""},
        DepthCase{"FormattingOpenedAgain", "", "<p><b id=%d>x</p>", ""},
        DepthCase{"FormattingOpenedAgainInside", "", "<b id=%d><p><b id=x%d></p></b>", ""},
        DepthCase{"ManyFormattingAtOnce", "<p>", "<i id=%d>", "</p>x<p>y"},
        DepthCase{"AnchorsAroundBlocks", "", "<a href=%d><div>", ""},
        DepthCase{"AnchorsUnclosed", "", "<a href=%d>x", ""},
        DepthCase{"AnchorEndAroundBlock", "", "<a href=%d><p></a>", ""},
        DepthCase{"BoldEndAroundBlock", "", "<b><div></b>", ""},
        DepthCase{"FormEndsAlone", "", "<form><div></form>", ""},
        DepthCase{"SvgBreakout", "", "<svg><div/>", ""},
        DepthCase{"SvgSelfClosing", "<svg>", "<g/><g>", ""},
        DepthCase{"SvgCellsAreNotCells", "<table><tr><td>", "<svg><td>", ""},
        DepthCase{"SvgDescriptions", "", "<svg><desc>", ""},
        DepthCase{"SvgTitleIsNotText", "", "<svg><title><g>", ""},
        DepthCase{"MathText", "", "<math><mi>", ""},
        DepthCase{"MathAnnotation", "", "<math><annotation-xml encoding=text/html><div>", ""},
        DepthCase{"NestedTables", "", "<table><td>", ""},
        DepthCase{"NestedTablesWithRows", "", "<table><tr><td><div>", ""},
        DepthCase{"CellsInCells", "<table><tr>", "<td><div><b><td><span>", ""},
        DepthCase{"FosterParented", "", "<table><div>", ""},
        DepthCase{"TableInParagraph", "", "<p><table><tr><td>", ""},
        DepthCase{"Headings", "", "<h1><div><h2>", ""},
        DepthCase{"DefinitionLists", "", "<dl><dt><div><dd>", ""},
        DepthCase{"ListItemsInDivs", "", "<li><div>", ""},
        DepthCase{"ListItemsInSpans", "", "<li><span>", ""},
        DepthCase{"Selects", "", "<select><div>", ""},
        DepthCase{"Options", "<select>", "<optgroup><option><b>", ""},
        DepthCase{"Buttons", "", "<button><div><button>", ""},
        DepthCase{"Objects", "", "<object><b id=%d><p></object>", ""},
        DepthCase{"FontsWithAttributes", "", "<font size=%d><font color=red>", ""},
        DepthCase{"Nobr", "", "<nobr><nobr>x", ""},
        DepthCase{"Templates", "", "<template><div>", ""},
        DepthCase{"ShortComments", "", "<!--><div><!---><div>", ""},
        DepthCase{"CommentEndWithBang", "", "<!-- a --!><div>", ""},
        DepthCase{"BogusComments", "", "<?x><div></ x><div>", ""},
        DepthCase{"Cdata", "", "<![CDATA[<x>]]><div>", ""},
        DepthCase{"EscapedScript", "", "<script><!--<script></script><div>-->x</script><div>", ""},
        DepthCase{"RawText", "", "<textarea><div></textarea><div><title><p></title><style></style x=1><b>", ""},
        DepthCase{"QuotedGreaterThan", "", "<div title='>'><span a=\">\" b=c>", ""},
        DepthCase{"EqualsFirst", "", "<div =x><div a= b>", ""},
        DepthCase{"BodyAgain", "", "<body><div></body></html><div>", ""},
        DepthCase{"Paragraphs", "", "<p><span>", ""},
        DepthCase{"Misnested", "", "<b><i id=%d>x</b>y</i>", ""}),
    case_name);

// Ordinary pages: the pass counts close to the parser, far below any limit.
class OrdinaryPageTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(OrdinaryPageTest, CountsNearTheParsersDepth)
{
    const DepthCase& c = GetParam();
    // 500 repetitions check that the count does not grow with a page's length when the page does
    // not nest deeper.
    const std::string markup = repeated(c.prefix, c.unit, 500, c.suffix);
    const int parsed = parsed_depth(markup);
    const int counted = markup_depth(markup);
    EXPECT_GE(counted, parsed);
    // At most three levels of slack over the parser's own depth.
    EXPECT_LE(counted, parsed + 3);
    // Even pages this long stay under the default depth limit, so ordinary pages are not refused.
    EXPECT_FALSE(nests_deeper_than(markup, PageLimits::default_max_depth));
}

// The shapes mimic real result pages: tables, paragraphs and list items left open, scripts and
// comments holding tag-like text, attributes holding '>', and inline SVG.
INSTANTIATE_TEST_SUITE_P(
    Pages, OrdinaryPageTest,
    ::testing::Values(
        DepthCase{"ResultRows",
                  "<!DOCTYPE html><html><head><meta charset=utf-8><title>结果</title>"
                  "<script>var a = '<table>'; if (a < b) {}</script><link rel=stylesheet href=a.css></head>"
                  "<body><div id=top><table class=list>",
                  "<tr class=row><td><img src=\"http://p/%d.jpg\"></td><td><a href=\"http://a/?id=%d&x=1\" "
                  "title='a > b'>手机 %d</a><br><font color=red>新品</font></td><td>199.00</td>"
                  "<td><input type=checkbox name=c%d></td></tr>\n",
                  "</table></div></body></html>"},
        DepthCase{"RowsLeftOpen", "<table>", "<tr><td>a<td><b>b</b><td><p>c", "</table>"},
        DepthCase{"ParagraphsLeftOpen", "<body>", "<p>one<br>two<p><i>three</i>", ""},
        DepthCase{"ListsLeftOpen", "<ul>", "<li>one<li><a href=x>two</a><li><span>x</span>", "</ul>"},
        DepthCase{"Forms", "", "<form action=x><div><input name=a><select><option>1<option>2</select></div></form>",
                  ""},
        DepthCase{"Comments", "", "<!-- <div><div> --><div>x</div><!--[if IE]><p><![endif]-->", ""},
        DepthCase{"InlineSvg", "", "<span><svg viewBox='0 0 1 1'><path d='M0 0'/><g><circle r=1 /></g></svg></span>",
                  ""}),
    case_name);

TEST(PageLimitsTest, TheLimitIsTheParsersDepth)
{
    // html and body, then 398 divs: 400 deep.
    const std::string at_limit = repeated("", "<div>", PageLimits::default_max_depth - 2);
    // ASSERT rather than EXPECT: if the parser disagreed on this depth, the boundary checks below
    // would be testing the wrong page.
    ASSERT_EQ(parsed_depth(at_limit), PageLimits::default_max_depth);
    EXPECT_FALSE(nests_deeper_than(at_limit, PageLimits::default_max_depth));
    // The page at the limit passes and one div more is refused, so nests_deeper_than means
    // strictly greater than the limit.
    EXPECT_TRUE(nests_deeper_than(at_limit + "<div>", PageLimits::default_max_depth));
    // capture_page, called with its default charset and limits, accepts the page sitting exactly
    // at the limit.
    EXPECT_NO_THROW(capture_page(QByteArray::fromStdString(at_limit)));
}

TEST(PageLimitsTest, PagesBeyondTheLimitsAreRefusedWithTheReason)
{
    // limits is written as {byte limit, depth limit}, and {} gives the defaults. message need only
    // appear somewhere in the refusal's text.
    struct Case {
        const char* name;
        QByteArray body;
        PageLimits limits;
        const char* message;
    } cases[] = {
        {"deep", QByteArray::fromStdString(repeated("<html><body>", "<div>", 200000)), {}, "嵌套超过 400 层"},
        {"deep and in GBK", QByteArray::fromStdString(repeated("", "<td><b>\xCA\xD6</b><table><tr>", 100000)), {},
         "嵌套超过 400 层"},
        {"deep, lower limit", QByteArray::fromStdString(repeated("", "<span>", 60)), {0, 50}, "嵌套超过 50 层"},
        {"large", QByteArray(PageLimits::default_max_bytes + 1, 'x'), {}, "页面过大"},
        {"large, lower limit", QByteArray(1001, 'x'), {1000, 400}, "上限 1000 字节"},
    };
    // The first deep case nests 200000 divs. The GBK case nests tables through cells 100000 times
    // with multibyte text between them. {0, 50} leaves bytes unlimited and refuses 60 spans at 50.
    // Both large cases exceed their byte limit by exactly one byte.
    for (const Case& c : cases) {
        try {
            capture_page(c.body, "text/html; charset=gbk", c.limits);
            // Reaching this line means no PageRefused was thrown; any other exception escapes the
            // catch and fails the test.
            ADD_FAILURE() << c.name << " was read";
        } catch (const PageRefused& e) {
            // what() is decoded as UTF-8 and the reason matched as a substring, so the message may
            // carry more words around it.
            EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QString::fromUtf8(c.message)), -1) << c.name << ": " << e.what();
        }
    }
}

TEST(PageLimitsTest, PagesWithinTheLimitsAreReadAsBefore)
{
    const QByteArray page = QByteArray::fromStdString(
        repeated("<table>", "<tr><td>%d</td><td><a href=\"x?%d\">\xCA\xD6\xBB\xFA</a></td></tr>", 2000, "</table>"));
    // {0, 0} switches both limits off and gives the reference output.
    const QString unlimited = capture_page(page, "text/html; charset=gbk", {0, 0});
    // The capture writes tags in upper case with quoted attributes and decodes the GBK text. Ids
    // count from 0, so the last row carries 1999.
    EXPECT_TRUE(unlimited.contains(QString::fromUtf8("<TD><A href=\"x?1999\">手机</A></TD>")));
    EXPECT_EQ(capture_page(page, "text/html; charset=gbk"), unlimited);
    // Both limits are set to exactly what the page needs: its own byte size, and depth 7 for html,
    // body, table, implied tbody, tr, td and a. The output is unchanged, so both limits are
    // inclusive.
    EXPECT_EQ(capture_page(page, "text/html; charset=gbk", {page.size(), 7}), unlimited);
}

// Serves pages too deep and too large beside an ordinary one.
class PageServer : public testing::LoopbackServer {
public:
    // Handlers run on the server's own thread; the Gate argument goes unused.
    PageServer()
        : LoopbackServer([this](httplib::Server& server, testing::Gate&) {
              server.Get("/deep", [this](const httplib::Request&, httplib::Response& res) {
                  res.set_content(repeated("<html><body>", "<div>", 200000), "text/html");
                  // Counted only after the body is set, so a non-zero count means the deep
                  // response is on its way. The counter is atomic because the test thread polls
                  // it.
                  ++deep_served_;
              });
              server.Get("/large", [](const httplib::Request&, httplib::Response& res) {
                  // 200000 rows come to several megabytes, beyond the 2 MiB max_bytes of
                  // page_options, so this page is refused for size, not depth.
                  res.set_content(repeated("<table>", "<tr><td>%d</td></tr>", 200000, "</table>"), "text/html");
              });
              server.Get("/fast", [](const httplib::Request&, httplib::Response& res) {
                  res.set_content("<p>fast</p>", "text/html");
              });
              server.Get("/busy", [](const httplib::Request&, httplib::Response& res) {
                  // An error status with a body of its own; the holder must report the status
                  // rather than show that body as the page.
                  res.status = 429;
                  res.set_content("<p>slow down</p>", "text/html");
              });
              server.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
                  res.status = 500;
                  res.set_content("<p>oops</p>", "text/html");
              });
          })
    {
    }
    // navigate takes bytes, so the URL is converted to Latin-1, which loopback URLs fit.
    QByteArray url(const char* path) const { return LoopbackServer::url(QString::fromLatin1(path)).toLatin1(); }
    int deep_served() const { return deep_served_; }

private:
    std::atomic_int deep_served_{0};
};

HttpOptions page_options()
{
    HttpOptions options;
    options.use_proxy = false;
    options.connect_timeout_s = 5;
    options.stall_timeout_s = 10;
    // 2 * 1024 * 1024 = 2097152 bytes, the figure the /large case expects in its error page.
    options.max_bytes = 2 * 1024 * 1024;
    return options;
}

TEST(PageHolderLimitsTest, RefusedPagesCompleteAsErrorPagesSayingWhy)
{
    PageServer server;
    PageHolder holder(page_options());
    const struct {
        const char* path;
        const char* reason;    // in the error page
        const char* failure;   // what the user is told
    } cases[] = {{"/deep", "嵌套超过 400 层", "页面元素嵌套超过 400 层，未读取。"},
                 {"/large", "2097152 字节", "比价服务的应答过大"},
                 {"/busy", "HTTP 429", "比价服务正忙（HTTP 429）"},
                 {"/broken", "HTTP 500", "比价服务出错（HTTP 500）"}};
    for (const auto& c : cases) {
        // A fresh spy for each case, so at(0) is this navigation's signal alone; its first
        // argument is false for a failed page.
        QSignalSpy spy(&holder, &PageHolder::document_complete);
        holder.navigate(server.url(c.path));
        ASSERT_TRUE(spy.wait(60000)) << c.path;
        EXPECT_FALSE(spy.at(0).at(0).toBool());
        const QString text = holder.text().text();
        EXPECT_TRUE(text.contains(QString::fromUtf8("无法显示此网页"))) << c.path;
        // The error page also names the URL it could not show.
        EXPECT_TRUE(text.contains(QString::fromLatin1(server.url(c.path)))) << text.left(500).toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << text.left(500).toStdString();
        EXPECT_TRUE(holder.text().failure().startsWith(QString::fromUtf8(c.failure)))
            << c.path << ": " << holder.text().failure().toStdString();
    }
    // Nobody listening: only this is left to the readers' own words about the network.
    QSignalSpy spy(&holder, &PageHolder::document_complete);
    holder.navigate("http://127.0.0.1:1/fast");   // a privileged port nothing here listens on
    ASSERT_TRUE(spy.wait(60000));
    EXPECT_TRUE(holder.text().failure().isEmpty()) << holder.text().failure().toStdString();
    // A page that came from the server carries no failure.
    holder.navigate(server.url("/fast"));
    // wait returns on a further signal, so this one belongs to the /fast navigation even though
    // the spy already holds the previous one.
    ASSERT_TRUE(spy.wait(60000));
    EXPECT_TRUE(holder.text().failure().isEmpty());
}

TEST(PageHolderLimitsTest, ADeepPageDoesNotHoldUpTheNextRequest)
{
    PageServer server;
    PageHolder holder(page_options());
    QSignalSpy spy(&holder, &PageHolder::document_complete);
    holder.navigate(server.url("/deep"));
    // Once the deep page is on its way, the worker is receiving or reading it.
    QDeadlineTimer deadline(20000);
    // Busy-waits up to 20 s for the server to hand out the deep page, so the next navigation
    // surely overlaps it.
    while (server.deep_served() == 0 && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_EQ(server.deep_served(), 1);
    holder.navigate(server.url("/fast"));
    ASSERT_TRUE(spy.wait(60000));
    // The first completion after the overlap must be the fast page's success, not the deep page's
    // refusal.
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_TRUE(holder.text().text().contains("<P>fast</P>"));
    // Were the deep page reported late, it would arrive before this one.
    holder.navigate(server.url("/fast"));
    ASSERT_TRUE(spy.wait(60000));
    // Exactly two completions, one for each /fast navigation and none for the abandoned deep page.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(holder.text().text().contains("<P>fast</P>"));
}

} // namespace
} // namespace hh
