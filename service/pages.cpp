/*
 * Builds every HTML page the service returns as strings. document and document_head wrap a body in
 * the shared head with the gb2312 meta tag and the style sheet, banner and footer frame most
 * bodies, and td and link escape the text they wrap. Absolute picture, item and comparison
 * addresses are built on origin_of(host), so pages point back at whichever address served the
 * request. SearchPageWriter is the one part with state: it keeps each offer's row already
 * converted to GBK in rows_, guarded by mutex_, and on each call joins the kept rows with the
 * request's origin and per-account marks. The other pages are built fresh on each call.
 */
#include "service/pages.h"

#include <mutex>

#include "service/catalogue.h"
#include "service/gbk.h"
#include "service/identifiers.h"
#include "service/instant.h"
#include "service/price.h"

namespace hh::service {
namespace {

// Declares gb2312 because the pages are converted to GBK before they are sent; document_head puts
// it in every head.
const char* const kMeta = "<META http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">";

const char* const kStyle =
    "<STYLE>body{font-family:SimSun,serif;font-size:14px;margin:16px}"
    "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:3px 6px}"
    "tr.head{background:#e8f0d8}.price{color:#c00;font-weight:bold}"
    "#top{color:#060;font-size:22px;font-weight:bold}</STYLE>";

const char* const kDocumentEnd = "</BODY></HTML>";

// Everything up to and including the body tag.
std::string document_head(const std::string& title)
{
    // The title is escaped here, so callers pass raw text; the meta and style strings go in as
    // fixed markup.
    return "<HTML><HEAD>" + std::string(kMeta) + "<TITLE>" + html_escape(title) + "</TITLE>" + kStyle + "</HEAD><BODY>";
}

std::string document(const std::string& title, const std::string& body)
{
    return document_head(title) + body + kDocumentEnd;
}

std::string banner()
{
    // The banner links to the site root, and most pages put it first in their body.
    return "<DIV id=\"top\"><A href=\"/\">" + std::string(kSiteName) + "</A></DIV>";
}

std::string footer()
{
    return "<P><A href=\"/\">首页</A> | <A href=\"/contact.html\">用户反馈</A></P>";
}

std::string td(const std::string& text)
{
    // Escapes the text, so a name holding < or & shows as text instead of breaking the row;
    // callers pass unescaped text or it is escaped twice.
    return "<TD>" + html_escape(text) + "</TD>";
}

std::string link(const std::string& href, const std::string& text)
{
    // Both the address and the label are escaped, so an address holding & or a quote stays inside
    // its attribute.
    return "<A href=\"" + html_escape(href) + "\">" + html_escape(text) + "</A>";
}

// A feed's availability as a shopper reads it; empty for the built-in catalogue.
std::string availability_text(const std::string& availability)
{
    // Any value other than these four, including an empty one, gives an empty cell.
    if (availability == "in_stock")
        return "有货";
    if (availability == "out_of_stock")
        return "缺货";
    if (availability == "preorder")
        return "预售";
    if (availability == "backorder")
        return "可订货";
    return {};
}

std::string offers_table(const std::string& host, const std::vector<SearchHit>& hits)
{
    // Seven columns; the head row is marked class="head" and each offer row class="offer", so no
    // row here is a plain <TR> for the client's reader to take.
    std::string t = "<TABLE><TR class=\"head\"><TH>图片</TH><TH>商品名称</TH><TH>商家</TH><TH>价格</TH>"
                    "<TH>人气</TH><TH>优惠信息</TH><TH>促销时间</TH></TR>";
    for (const auto& hit : hits) {
        // Each hit must carry an offer, since the pointer is used without a check.
        const Offer& o = *hit.offer;
        // A non-empty hdxx wins the sixth cell; only when it is empty does the feed's availability
        // show, e.g. an empty hdxx with availability "preorder" gives 预售.
        t += "<TR class=\"offer\"><TD><IMG src=\"" + html_escape(thumbnail_url(host, o.product_code)) +
             "\" width=\"60\" height=\"60\" alt=\"\"></TD><TD>" + link(product_link(host, o.product_code), o.name) + "</TD>" +
             td(o.merchant) + "<TD class=\"price\">&yen;" + format_price(o.price_cents) + "</TD>" +
             td(std::to_string(o.popularity)) + td(o.hdxx.empty() ? availability_text(o.availability) : o.hdxx) +
             td(o.cxsj) + "</TR>";
    }
    return t + "</TABLE>";
}

std::string thumbnail_path(const std::string& product_code)
{
    // Paths are relative to the site root and hold the product code as it is; escaping is left to
    // whatever writes the path into markup (td, link or html_escape).
    return "/pic/" + product_code + ".jpg";
}

std::string large_picture_path(const std::string& product_code)
{
    return "/pic/" + product_code + "_big.jpg";
}

std::string product_path(const std::string& product_code)
{
    // The query string is fixed apart from the product code: two constants and src=hhbj.
    return "/item/" + product_code + ".html?pid=" + kLinkPid + "&unionId=" + kLinkUnion + "&src=hhbj";
}

} // namespace

namespace {

// What absolute addresses start with: the host as the request came in over HTTP
// ("127.0.0.1:18080"), or already with its scheme over HTTPS.
std::string origin_of(const std::string& host)
{
    return host.rfind("https://", 0) == 0 ? host : "http://" + host;
}

} // namespace

std::string thumbnail_url(const std::string& host, const std::string& product_code)
{
    return origin_of(host) + thumbnail_path(product_code);
}

std::string large_picture_url(const std::string& host, const std::string& product_code)
{
    return origin_of(host) + large_picture_path(product_code);
}

std::string product_link(const std::string& host, const std::string& product_code)
{
    return origin_of(host) + product_path(product_code);
}

std::string comparison_url(const std::string& host, const std::string& name)
{
    // The name is converted to GBK before percent-encoding, so the k parameter carries GBK bytes,
    // matching pages that declare gb2312.
    return origin_of(host) + "/list.aspx?k=" + percent_encode(utf8_to_gbk_html(name));
}

std::string random_user_page(const std::string& user)
{
    // The client takes everything after "<BODY>" on its line: the body holds the name alone.
    return "<HTML><HEAD>" + std::string(kMeta) + "<TITLE>RandomUser</TITLE></HEAD><BODY>" + html_escape(user) +
           "</BODY></HTML>";
}

std::string account_refused_page()
{
    return "<HTML><HEAD>" + std::string(kMeta) + "<TITLE>RandomUser - 请稍后再申请账号</TITLE></HEAD><BODY></BODY></HTML>";
}

std::string version_page(const std::string& ver_text)
{
    // The markers AAA=, BBB= and CCC= bracket the two affiliate constants with no separator, so a
    // reader can cut each value out between two markers.
    return document(std::string(kSiteName) + " 版本 " + ver_text,
                    banner() + "<H3>客户端版本 " + html_escape(ver_text) + "</H3><P>AAA=" + kAffiliatePid + "BBB=" +
                        kAffiliateUnion + "CCC=</P>");
}

std::shared_ptr<const SearchPageWriter::Row> SearchPageWriter::encode(const Offer& source, int merchants)
{
    // The host goes between the pieces; it is checked to hold no markup characters.
    const Offer& o = source;
    // The row is built from the offer alone, with no host and no per-account marks, so one encoded
    // row serves every request and account; source and merchants are kept so page can tell when
    // the offer has changed.
    auto row = std::make_shared<Row>();
    row->source = source;
    row->merchants = merchants;
    // The offer text is the free text the client shows beside the price: a product
    // several merchants sell says how many there are to compare.
    std::string offer_text = o.hdxx;
    // With merchants 3 and hdxx "满减" the text becomes "满减 3家比价"; with an empty hdxx it is just
    // "3家比价"; a count of 1 or less leaves hdxx as it is.
    if (merchants > 1)
        offer_text += (offer_text.empty() ? "" : " ") + std::to_string(merchants) + "家比价";
    // The four pieces break where the origin goes: pieces[0] ends with the opening cell of the
    // small picture, pieces[1] and pieces[2] end with the opening cell of the next address, and
    // pieces[3] ends with the opening cell of the favourite mark, which page fills in; the twelfth
    // cell is always empty.
    row->pieces = {
        utf8_to_gbk_html("<TR>" + td(std::to_string(o.offer_number)) + td(o.product_code) +
                td(o.withdrawn ? o.name + "（已下架）" : o.name) + "<TD>"),
        utf8_to_gbk_html(thumbnail_path(o.product_code) + "</TD><TD>"),
        utf8_to_gbk_html(large_picture_path(o.product_code) + "</TD>" + td(std::to_string(o.popularity)) +
                         td(format_price(o.price_cents)) + "<TD>"),
        utf8_to_gbk_html(html_escape(product_path(o.product_code)) + "</TD>" + td(o.merchant) + td(o.cxsj) + td(offer_text) +
                         "<TD></TD><TD>"),
    };
    return row;
}

std::string SearchPageWriter::page(const std::string& host, const std::string& word, const std::vector<SearchHit>& hits,
                                   std::int64_t total)
{
    // rows[i] stays null for a hit with no kept row, or whose kept row was encoded from a
    // different offer or merchant count; the second loop fills exactly those.
    std::vector<std::shared_ptr<const Row>> rows(hits.size());
    {
        // A shared lock lets many requests look up rows at once; encoding happens later with no
        // lock held.
        std::shared_lock lock(mutex_);
        for (size_t i = 0; i < hits.size(); ++i) {
            // The offer as it was when its row was encoded: nothing in the row can differ.
            const auto it = rows_.find(hits[i].offer->offer_number);
            // Comparing the whole offer, not just its number, means any change of price or name
            // makes the kept row stale, and it is encoded again.
            if (it != rows_.end() && it->second->source == *hits[i].offer && it->second->merchants == hits[i].merchants)
                rows[i] = it->second;
        }
    }
    for (size_t i = 0; i < hits.size(); ++i) {
        if (rows[i])
            continue;
        // Two requests missing the same offer may both encode it; the later insert replaces the
        // earlier, equal row.
        rows[i] = encode(*hits[i].offer, hits[i].merchants);
        std::unique_lock lock(mutex_);
        // Rows of offers nobody asks for again are let go all at once, now and then.
        if (rows_.size() >= kMaxKeptRows)
            rows_.clear();
        // Keyed by offer number, so a changed offer overwrites its old row rather than adding a
        // second one.
        rows_[hits[i].offer->offer_number] = rows[i];
    }

    // Every match is counted; a bounded page says how many of them it lists.
    std::string count = "，共 " + std::to_string(total) + " 条报价";
    // With total 250 and 100 hits the heading reads "，共 250 条报价，列出最便宜的 100 条"; when the total is
    // not above the hit count only the first part shows.
    if (total > std::int64_t(hits.size()))
        count += "，列出最便宜的 " + std::to_string(hits.size()) + " 条";
    const std::string head = document_head(std::string(kSiteName) + " 搜索 " + word) + banner() + "<H3>搜索：" +
                             html_escape(word) + count + "</H3>" +
                             "<TABLE><TR class=\"head\"><TH>编号</TH><TH>商品编号</TH><TH>商品名称</TH><TH>小图</TH>"
                             "<TH>大图</TH><TH>人气</TH><TH>价格</TH><TH>商品链接</TH><TH>商家</TH><TH>促销时间</TH>"
                             "<TH>优惠信息</TH><TH></TH><TH>收藏</TH><TH>历史低价</TH></TR>";
    // Two empty cells: the client wants more than one such line before it reads rows.
    static const std::string tail =
        utf8_to_gbk_html("<TR class=\"foot\"><TD></TD><TD></TD></TR></TABLE>" + footer() + kDocumentEnd);
    // The 14th cell. Unmarked, it holds a blank rather than nothing: readers count the
    // lines holding an empty cell to size their progress, and that count must stay one
    // per row.
    static const std::string low_cell = utf8_to_gbk_html("<TD>历史低价</TD>");
    // plain_cell is plain ASCII and needs no conversion; it, tail and low_cell are built once on
    // the first call and shared by every later page.
    static const std::string plain_cell = "<TD> </TD>";

    // The head carries the escaped search word, so it is converted per request; only the rows and
    // the tail arrive already in GBK.
    std::string out = utf8_to_gbk_html(head);
    // Only a size estimate, six times the first row's opening piece per hit; with no hits rows is
    // empty and only the head and tail are counted.
    out.reserve(out.size() + tail.size() + hits.size() * (rows.empty() ? 0 : rows.front()->pieces[0].size() * 6));
    // Worked out once per page and placed between the pieces of every row.
    const std::string origin = origin_of(host);
    for (size_t i = 0; i < hits.size(); ++i) {
        const Row& row = *rows[i];
        out += row.pieces[0];
        out += origin;
        out += row.pieces[1];
        out += origin;
        out += row.pieces[2];
        out += origin;
        out += row.pieces[3];
        // The favourite and history-low cells are the only per-account parts, so they are written
        // here rather than kept in the row.
        out += hits[i].favourite ? "Yes" : "No";
        out += "</TD>";
        out += hits[i].at_history_low ? low_cell : plain_cell;
        out += "</TR>";
    }
    out += tail;
    return out;
}

// The 15th cell of a favourite: the feed's word for whether it can be bought. The
// built-in catalogue's offers can always be bought; a withdrawn offer no longer can.
namespace {
std::string availability_word(const Offer& o)
{
    // A withdrawn offer counts as out of stock whatever availability the feed last gave.
    if (o.withdrawn)
        return "out_of_stock";
    return o.availability.empty() ? "in_stock" : o.availability;
}
} // namespace

std::string favourites_page(const std::string& host, const std::string& user, bool changed_only,
                            const std::vector<Favourite>& favourites)
{
    // changed_only chooses only the heading and the title; which favourites appear is up to the
    // caller.
    std::string body = banner() + "<H3>" + (changed_only ? "商品降价通知" : "商品收藏夹") + "：" + html_escape(user) +
                       "，共 " + std::to_string(favourites.size()) + " 条</H3>";
    // The client recognises the header row by its first cell.
    body += "<TABLE><TR><TD>序列</TD><TD>用户</TD><TD>商品</TD><TD>商品编号</TD><TD>商品名称</TD><TD>小图</TD>"
            "<TD>大图</TD><TD>收藏时间</TD><TD>收藏价格</TD><TD>当前价格</TD><TD>商品链接</TD><TD>商家</TD>"
            "<TD>收藏后最低价</TD><TD>收藏后最高价</TD><TD>库存</TD></TR>";
    // Each row is a plain <TR> of 15 cells matching the header row; every value goes through td
    // and is escaped, and the picture and item addresses are absolute, built on host.
    for (const auto& f : favourites) {
        const Offer& o = f.offer;
        body += "<TR>" + td(std::to_string(f.favourite_id)) + td(f.user) + td(std::to_string(o.offer_number)) + td(o.product_code) +
                td(o.withdrawn ? o.name + "（已下架）" : o.name) +
                td(thumbnail_url(host, o.product_code)) + td(large_picture_url(host, o.product_code)) + td(local_time_text(f.stored_at_s)) +
                td(format_price(f.stored_price_cents)) + td(format_price(o.price_cents)) +
                td(product_link(host, o.product_code)) + td(o.merchant) + td(format_price(f.low_since_stored_cents)) +
                td(format_price(f.high_since_stored_cents)) + td(availability_word(o)) + "</TR>";
    }
    body += "</TABLE>";
    return document(std::string(kSiteName) + (changed_only ? " 降价通知" : " 收藏夹"), body + footer());
}

std::string favourites_refused_page()
{
    return document(std::string(kSiteName) + " 收藏夹",
                    banner() + "<P>账户验证失败：用户名或密码不正确，无法列出收藏。</P>" + footer());
}

std::string price_history_page(const std::optional<Offer>& offer, const std::vector<PricePoint>& points)
{
    std::string body = banner();
    // The offer only changes the heading; the points are listed either way, in the order given.
    if (offer)
        body += "<H3>价格走势：" + html_escape(offer->name) + "（" + html_escape(offer->product_code) + "）</H3>";
    else
        body += "<H3>价格走势</H3><P>没有这件商品的价格记录。</P>";
    // The head row carries an attribute, so readers do not take it for a price.
    body += "<TABLE><TR class=\"head\"><TH>时间</TH><TH>价格</TH></TR>";
    for (const auto& p : points)
        body += "<TR>" + td(local_time_text(p.at_s)) + td(format_price(p.price_cents)) + "</TR>";
    body += "</TABLE>";
    return document(std::string(kSiteName) + " 价格走势" + (offer ? " " + offer->name : std::string()), body + footer());
}

std::string op_fav_page(bool ok, const std::string& reason)
{
    // A failure reads "RESULT=FAIL " followed by the reason; the whole marker is escaped, so a
    // reason holding markup stays inside the paragraph.
    const std::string marker = ok ? "RESULT=OK" : "RESULT=FAIL " + reason;
    return document(std::string(kSiteName) + " 收藏", "<P>" + html_escape(marker) + "</P>");
}

std::string comparison_page(const std::string& host, const std::string& name, const std::vector<SearchHit>& same,
                            const std::string& keyword, const std::vector<SearchHit>& related)
{
    std::string body = banner() + "<H2>精准比价：" + html_escape(name) + "</H2>";
    if (same.empty()) {
        body += "<P>没有找到与该名称相符的报价。</P>";
    } else {
        // The first hit is shown as the lowest price, so same must come cheapest first; the table
        // below lists every hit in that order.
        const Offer& cheapest = *same.front().offer;
        body += "<P>共 " + std::to_string(same.size()) + " 条报价，最低价 <SPAN class=\"price\">&yen;" +
                format_price(cheapest.price_cents) + "</SPAN>（" + html_escape(cheapest.merchant) + "）</P>";
        body += offers_table(host, same);
    }
    // The related section is left out when nothing related is passed, while an empty same still
    // prints its note.
    if (!related.empty()) {
        body += "<H3>相关商品：" + html_escape(keyword) + "</H3>" + offers_table(host, related);
    }
    return document(std::string(kSiteName) + " 精准比价", body + footer());
}

std::string home_page(const std::string& host)
{
    std::string body = banner() + "<P>" + kSiteName +
                       "：一次搜索，比较淘宝网、天猫商城、京东商城、亚马逊、当当网、苏宁易购、1号店的报价，"
                       "收藏商品并接收降价通知。</P>";
    body += "<FORM action=\"/list.aspx\" method=\"get\"><INPUT name=\"k\" size=\"40\"> "
            "<INPUT type=\"submit\" value=\"比价\"></FORM>";
    body += "<H3>热门搜索</H3><P>";
    // Each hot keyword links to its comparison page on this request's origin.
    for (const auto& word : hot_keywords())
        body += link(comparison_url(host, word), word) + " ";
    body += "</P><H3>合作商家</H3><UL>";
    for (const auto& m : merchants())
        body += "<LI>" + html_escape(m) + "</LI>";
    body += "</UL>";
    return document(std::string(kSiteName) + " - 网购比价", body + footer());
}

std::string contact_page(bool thanked)
{
    std::string body = banner() + "<H2>用户反馈</H2>";
    if (thanked)
        body += "<P><B>感谢您的反馈，我们会尽快处理。</B></P>";
    // The form submits by GET to the same page, since refused_page answers other methods with 405.
    body += "<P>使用中遇到问题，或有功能建议，请留言告诉我们。</P>"
            "<FORM action=\"/contact.html\" method=\"get\">"
            "<P>联系方式：<INPUT name=\"contact\" size=\"30\"></P>"
            "<P><TEXTAREA name=\"msg\" rows=\"6\" cols=\"50\"></TEXTAREA></P>"
            "<P><INPUT type=\"submit\" value=\"提交反馈\"></P></FORM>";
    return document(std::string(kSiteName) + " 用户反馈", body + footer());
}

std::string feedback_refused_page(FeedbackRefusal why, std::size_t max_bytes, long long wait_s)
{
    std::string reason;
    // reason stays empty only for a value outside the three cases, which leaves an empty bold
    // line.
    switch (why) {
    case FeedbackRefusal::TooLong:
        // Dividing by three takes a Chinese character as three bytes in UTF-8: max_bytes 600 reads
        // "约 200 个汉字".
        reason = "留言过长，没有保存：留言和联系方式合计最多 " + std::to_string(max_bytes) +
                 " 字节（约 " + std::to_string(max_bytes / 3) + " 个汉字）。请缩短后再提交。";
        break;
    case FeedbackRefusal::TooOften:
        reason = "留言太频繁，没有保存：请 " + std::to_string(wait_s) + " 秒后再提交。";
        break;
    case FeedbackRefusal::Full:
        reason = "留言箱已满，暂时不再接收新留言，没有保存。请以后再试。";
        break;
    }
    const std::string body = banner() + "<H2>用户反馈</H2><P><B>" + html_escape(reason) + "</B></P>";
    return document(std::string(kSiteName) + " 用户反馈", body + footer());
}

std::string item_page(const std::string& host, const Offer& o)
{
    std::string body = banner() + "<H2>" + html_escape(o.name) + "</H2>";
    // rowspan 7 lets the picture stand beside all seven label rows that follow, from 商家 to 比价.
    body += "<TABLE><TR class=\"item\"><TD rowspan=\"7\"><IMG src=\"" + html_escape(large_picture_url(host, o.product_code)) +
            "\" width=\"400\" height=\"400\" alt=\"\"></TD>";
    body += "<TD>商家</TD>" + td(o.merchant) + "</TR>";
    body += "<TR class=\"item\"><TD>价格</TD><TD class=\"price\">&yen;" + format_price(o.price_cents) + "</TD></TR>";
    body += "<TR class=\"item\"><TD>人气</TD>" + td(std::to_string(o.popularity)) + "</TR>";
    // An empty hdxx shows 无 rather than an empty cell.
    body += "<TR class=\"item\"><TD>优惠信息</TD>" + td(o.hdxx.empty() ? "无" : o.hdxx) + "</TR>";
    body += "<TR class=\"item\"><TD>促销时间</TD>" + td(o.cxsj) + "</TR>";
    body += "<TR class=\"item\"><TD>商品编号</TD>" + td(o.product_code) + "</TR>";
    body += "<TR class=\"item\"><TD>比价</TD><TD>" + link(comparison_url(host, o.name), "查看全部报价") + "</TD></TR>";
    body += "</TABLE>";
    // The title is escaped inside document_head, so the raw name and merchant go in here.
    return document(o.name + " - " + o.merchant, body + footer());
}

std::string not_found_page(const std::string& path)
{
    // The requested path is echoed back escaped.
    return document("404 - " + std::string(kSiteName),
                    banner() + "<H2>404 页面不存在</H2><P>" + html_escape(path) + "</P>" + footer());
}

std::string error_page(const std::string& message)
{
    return document("500 - " + std::string(kSiteName),
                    banner() + "<H2>服务器内部错误</H2><P>" + html_escape(message) + "</P>" + footer());
}

std::string refused_page(int status)
{
    // 400 and any code not listed get the general text; the status number itself appears in the
    // title and heading whatever it is.
    const char* text = "请求有误。";
    switch (status) {
    case 405: text = "本站只接受 GET 请求。"; break;
    case 408: text = "请求头没有在限定时间内发完。"; break;
    case 413: text = "本站不接受带有内容的请求。"; break;
    case 431: text = "请求头过长。"; break;
    default: break;
    }
    return document(std::to_string(status) + " - " + kSiteName,
                    banner() + "<H2>" + std::to_string(status) + " 请求被拒绝</H2><P>" + text + "</P>" + footer());
}

} // namespace hh::service
