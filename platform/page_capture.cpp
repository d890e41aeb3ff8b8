/*
 * Turns a fetched page's bytes into text and then into one of three outputs: normalized markup,
 * bare table rows, or plain text from a fragment. The charset comes from a byte-order mark first,
 * then the Content-Type header, then a meta tag near the top, and NULs become replacement
 * characters. capture_page refuses a page that is too large, decodes it, refuses it if the depth
 * pass finds it nested too deep, and only then parses it with gumbo and writes the tree back
 * through Serializer. capture_table_rows skips the parser and scans the text with RowWriter, and
 * html_to_text flattens a parsed fragment.
 */
#include "page_capture.h"

#include "markup_depth.h"
#include "text_codec.h"

#include <QStringConverter>
#include <QStringDecoder>

#include <gumbo.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hh {

namespace {

// Owns one parse: the UTF-8 buffer the tree points into and the tree itself.
class GumboDocument {
public:
    // utf8_ is declared before options_ and output_, so the buffer is already moved in when the
    // parse runs and the tree points into it; a null result throws, so the destructor never sees a
    // null output_.
    explicit GumboDocument(QByteArray utf8) : utf8_(std::move(utf8)), options_(kGumboDefaultOptions)
    {
        // Parse errors are never looked at; recording them only costs memory.
        options_.max_errors = 0;
        output_ = gumbo_parse_with_options(&options_, utf8_.constData(), size_t(utf8_.size()));
        if (!output_)
            throw std::runtime_error("the page could not be parsed");
    }
    // The tree is freed with the same options it was built with.
    ~GumboDocument() { gumbo_destroy_output(&options_, output_); }
    GumboDocument(const GumboDocument&) = delete;
    GumboDocument& operator=(const GumboDocument&) = delete;

    // Both node pointers, and every node under them, stay valid only while this object lives.
    const GumboNode* document() const { return output_->document; }
    const GumboNode* root() const { return output_->root; }

private:
    QByteArray utf8_;
    GumboOptions options_;
    GumboOutput* output_ = nullptr;
};

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

char ascii_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool is_charset_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == ':' || c == '.';
}

// The name after "charset" and "=" at pos in text (already lower case), or empty.
QByteArray charset_after(const QByteArray& text, qsizetype pos)
{
    // pos is where "charset" starts; for "text/html; charset = \"utf-8\"" the spaces, "=" and the
    // opening quote are skipped and "utf-8" is returned, the closing quote ending the name.
    pos += 7;   // "charset"
    while (pos < text.size() && is_space(text[pos]))
        ++pos;
    if (pos >= text.size() || text[pos] != '=')
        return {};
    ++pos;
    while (pos < text.size() && (is_space(text[pos]) || text[pos] == '"' || text[pos] == '\''))
        ++pos;
    const qsizetype start = pos;
    while (pos < text.size() && is_charset_char(text[pos]))
        ++pos;
    return text.mid(start, pos - start);
}

QByteArray charset_from_content_type(const QByteArray& content_type)
{
    const QByteArray lower = content_type.toLower();
    // Every occurrence is tried in turn, so a "charset" not followed by "=" does not stop the
    // search; stepping by 7 skips the match just read.
    for (qsizetype at = lower.indexOf("charset"); at >= 0; at = lower.indexOf("charset", at + 7)) {
        const QByteArray name = charset_after(lower, at);
        if (!name.isEmpty())
            return name;
    }
    return {};
}

// A quick look for <meta charset=..> or <meta http-equiv=.. content="..; charset=..">
// near the top of the page, where a page that declares its charset declares it.
QByteArray charset_from_meta(const QByteArray& body)
{
    // Only the first 2048 bytes are looked at; a meta tag after them is not seen.
    constexpr qsizetype scan_bytes = 2048;
    QByteArray head = body.left(scan_bytes);
    for (char& c : head)
        c = ascii_lower(c);
    for (qsizetype at = head.indexOf("<meta"); at >= 0; at = head.indexOf("<meta", at + 5)) {
        // A meta tag with no ">" in the scanned part runs to the end of that part.
        qsizetype end = head.indexOf('>', at);
        if (end < 0)
            end = head.size();
        const QByteArray tag = head.mid(at, end - at);
        // The search stays inside the one tag, so "charset" in the attribute name of http-equiv
        // content form and the bare charset attribute are both found; a "charset" with no "="
        // after it is passed over.
        for (qsizetype c = tag.indexOf("charset"); c >= 0; c = tag.indexOf("charset", c + 7)) {
            const QByteArray name = charset_after(tag, c);
            if (!name.isEmpty())
                return name;
        }
    }
    return {};
}

QString decode_text_of(const QByteArray& body, const QByteArray& content_type)
{
    // A byte-order mark outweighs every label, as in a browser.
    if (const auto bom = QStringConverter::encodingForData(body)) {
        QStringDecoder decoder(*bom);
        return decoder(body);
    }
    // The header's charset is preferred over the page's own meta tag; the meta scan runs only when
    // the header names none.
    QByteArray charset = charset_from_content_type(content_type);
    if (charset.isEmpty())
        charset = charset_from_meta(body);
    return decode_text(body, charset);
}

QString decode_page(const QByteArray& body, const QByteArray& content_type)
{
    // The parser drops a NUL from text, which would join what stood around it ("2\0 0"
    // read as 20); as a replacement character it leaves the cell plainly unreadable.
    QString text = decode_text_of(body, content_type);
    text.replace(QChar(u'\0'), QChar(QChar::ReplacementCharacter));
    return text;
}

// Only an HTML-namespace element with no children counts, so an SVG element that shares a void tag
// name is still closed, and such an element with children is written with its end tag.
bool is_void(const GumboNode* node)
{
    if (node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML || node->v.element.children.length != 0)
        return false;
    switch (node->v.element.tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMAGE:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

bool is_element(const GumboNode* node)
{
    // Template nodes carry element data too, so they are walked and tagged like elements; a null
    // node is not an element.
    return node && (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE);
}

GumboTag tag_of(const GumboNode* node)
{
    // GUMBO_TAG_LAST stands for a node that is not an element, so the switches below take their
    // default branch for it.
    return is_element(node) ? node->v.element.tag : GUMBO_TAG_LAST;
}

// Text inside these elements is not markup and is written back as it came.
bool holds_raw_text(const GumboNode* element)
{
    // Title and textarea are not in this list, so their text is escaped and its white space
    // collapsed like any other text.
    if (!is_element(element) || element->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    switch (element->v.element.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_PLAINTEXT:
        return true;
    default:
        return false;
    }
}

// Containers whose white-space-only text is layout of the source, not content.
bool drops_blank_text(const GumboNode* element)
{
    // For example the newline and indent between "<tr>" and "<td>" in the source are dropped
    // instead of becoming a space.
    switch (tag_of(element)) {
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TR:
        return true;
    default:
        return false;
    }
}

// Rows, cells, head and body begin on a new CRLF line of the output; body also ends on one.
bool starts_line(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_BODY:
        return true;
    default:
        return false;
    }
}

bool is_blank(std::string_view text)
{
    for (const char c : text)
        if (!is_space(c))
            return false;
    return true;
}

std::string tag_name(const GumboNode* node)
{
    const GumboElement& element = node->v.element;
    std::string name;
    // gumbo_normalized_tagname gives lower case; the loop below makes every name upper case.
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        name = gumbo_normalized_tagname(element.tag);
    } else {
        // Unknown elements keep the name they were written with: "<name attr...>".
        const char* text = element.original_tag.data;
        const size_t length = element.original_tag.length;
        // The original tag text starts with "<", which is skipped: "<my-tag a=1>" gives "MY-TAG".
        // An element with no source text gets the name "UNKNOWN".
        size_t i = (length > 0 && text[0] == '<') ? 1 : 0;
        while (i < length && !is_space(text[i]) && text[i] != '/' && text[i] != '>')
            name += text[i++];
    }
    if (name.empty())
        name = "UNKNOWN";
    for (char& c : name)
        c = ascii_upper(c);
    return name;
}

class Serializer {
public:
    // Each frame holds a node and the index of its next child; when all children are written the
    // element's end tag follows and the frame is popped. The document node itself writes no tag.
    std::string run(const GumboNode* document)
    {
        out_.reserve(4096);
        struct Frame {
            const GumboNode* node;
            unsigned next;
        };
        std::vector<Frame> stack;
        stack.push_back({document, 0});
        // Iterative, so a deeply nested page cannot exhaust the stack.
        while (!stack.empty()) {
            // frame is a reference into the vector and is not used after the push_back below,
            // which may move the vector's storage.
            Frame& frame = stack.back();
            const GumboVector& children = frame.node->type == GUMBO_NODE_DOCUMENT
                ? frame.node->v.document.children
                : frame.node->v.element.children;
            if (frame.next >= children.length) {
                if (is_element(frame.node))
                    end_tag(frame.node);
                stack.pop_back();
                continue;
            }
            // next is advanced before a child frame is pushed, so returning to this frame resumes
            // at the following child.
            const auto* child = static_cast<const GumboNode*>(children.data[frame.next++]);
            switch (child->type) {
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                start_tag(child);
                // A void element gets no frame, so it never reaches end_tag from this walk.
                if (!is_void(child))
                    stack.push_back({child, 0});
                break;
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                text(child, frame.node);
                break;
            // Comments are dropped from the output.
            default:   // comments; the doctype is not a child node
                break;
            }
        }
        return std::move(out_);
    }

private:
    void line_break()
    {
        // No CRLF is written before the first output, so the result never starts with a blank
        // line.
        if (!out_.empty())
            out_ += "\r\n";
    }

    void start_tag(const GumboNode* node)
    {
        if (starts_line(node->v.element.tag))
            line_break();
        out_ += '<';
        out_ += tag_name(node);
        const GumboVector& attributes = node->v.element.attributes;
        for (unsigned i = 0; i < attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
            out_ += ' ';
            // The attribute name is written as the parser gave it; only the value is escaped.
            out_ += attribute->name;
            out_ += "=\"";
            attribute_value(attribute->value);
            out_ += '"';
        }
        out_ += '>';
    }

    void end_tag(const GumboNode* node)
    {
        if (is_void(node))
            return;
        if (node->v.element.tag == GUMBO_TAG_BODY)
            line_break();
        out_ += "</";
        out_ += tag_name(node);
        out_ += '>';
    }

    void attribute_value(std::string_view value)
    {
        for (const char c : value) {
            switch (c) {
            case '&': out_ += "&amp;"; break;
            case '"': out_ += "&quot;"; break;
            case '<': out_ += "&lt;"; break;
            case '>': out_ += "&gt;"; break;
            // A decoded &#13; must not end a line of the page.
            case '\r': out_ += "&#13;"; break;
            default: out_ += c;
            }
        }
    }

    void text(const GumboNode* node, const GumboNode* parent)
    {
        const std::string_view text(node->v.text.text);
        // Raw-text content is written unescaped, so a script's "<" stays "<"; the parent decides,
        // not the node.
        if (holds_raw_text(parent)) {
            out_ += text;
            return;
        }
        if (drops_blank_text(parent) && is_blank(text))
            return;
        // Every run of white space, CR and LF included, becomes one space, so text never breaks a
        // line: "a \r\n b" is written as "a b". Only line_break puts CRLF in the output.
        bool in_blank = false;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (is_space(c)) {
                if (!in_blank)
                    out_ += ' ';
                in_blank = true;
                continue;
            }
            in_blank = false;
            switch (c) {
            case '&': out_ += "&amp;"; break;
            case '<': out_ += "&lt;"; break;
            case '>': out_ += "&gt;"; break;
            case '\xC2':
                // U+00A0 in UTF-8; 0xC2 is always a lead byte in valid UTF-8.
                if (i + 1 < text.size() && text[i + 1] == '\xA0') {
                    out_ += "&nbsp;";
                    ++i;
                } else {
                    out_ += c;
                }
                break;
            default: out_ += c;
            }
        }
    }

    std::string out_;
};

// Used by html_to_text: a space after each of these elements keeps the words of neighbouring
// blocks or cells apart.
bool ends_block(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_UL:
        return true;
    default:
        return false;
    }
}

// The whole subtree of such an element is skipped, including its descendants.
bool hides_text(GumboTag tag)
{
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE
        || tag == GUMBO_TAG_NOSCRIPT || tag == GUMBO_TAG_TITLE;
}

// Only the root's direct children are searched.
const GumboNode* find_body(const GumboNode* root)
{
    if (!is_element(root))
        return nullptr;
    const GumboVector& children = root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (tag_of(child) == GUMBO_TAG_BODY)
            return child;
    }
    return nullptr;
}

} // namespace

QString capture_page(const QByteArray& body, const QByteArray& content_type, const PageLimits& limits)
{
    // A limit of zero or less turns the check off; the size is checked before any decoding is
    // done.
    if (limits.max_bytes > 0 && body.size() > limits.max_bytes)
        throw PageRefused(QStringLiteral("页面过大（%1 字节，上限 %2 字节），未读取。").arg(body.size()).arg(limits.max_bytes)
                              .toStdString());
    // The depth pass reads the same UTF-8 bytes, NULs already replaced, that the parser will get,
    // so its answer holds for this parse.
    const QString text = decode_page(body, content_type);
    QByteArray utf8 = text.toUtf8();
    if (limits.max_depth > 0 && nests_deeper_than(std::string_view(utf8.constData(), size_t(utf8.size())), limits.max_depth))
        throw PageRefused(QStringLiteral("页面元素嵌套超过 %1 层，未读取。").arg(limits.max_depth).toStdString());
    // The buffer is moved into the document and not used again here.
    const GumboDocument document(std::move(utf8));
    return QString::fromStdString(Serializer().run(document.document()));
}

namespace {

bool is_ascii_letter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Whether the tag name at text[pos] is `name` (lower case), followed by no other name letter.
bool tag_is(const QString& text, qsizetype pos, QLatin1String name)
{
    // The text side is lowered per character, so name must already be lower case. A name letter or
    // digit after it is a different tag: "<tr>" matches "tr", "<track>" and "<tr2>" do not.
    if (pos + name.size() > text.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (text[pos + i].toLower() != QChar(name[i]))
            return false;
    const qsizetype after = pos + name.size();
    return after == text.size() || !(is_ascii_letter(text[after]) || text[after].isDigit());
}

// Writes only TR and TD markup: starting a cell opens a row if none is open, starting a row or
// cell first closes the one before, and text outside a cell is dropped. "<td>a<td>b" ends as
// "<TR>\r\n<TD>a</TD>\r\n<TD>b</TD></TR>".
class RowWriter {
public:
    void start_row()
    {
        end_row();
        out_ += QLatin1String("\r\n<TR>");
        in_row_ = true;
    }
    void end_row()
    {
        end_cell();
        if (in_row_)
            out_ += QLatin1String("</TR>");
        in_row_ = false;
    }
    void start_cell()
    {
        end_cell();
        if (!in_row_)
            start_row();
        out_ += QLatin1String("\r\n<TD>");
        in_cell_ = true;
        // blank_ is cleared, so white space at the start of a cell still gives one space.
        blank_ = false;
    }
    void end_cell()
    {
        if (in_cell_)
            out_ += QLatin1String("</TD>");
        in_cell_ = false;
    }
    void text(QChar c)
    {
        if (!in_cell_)
            return;
        // QChar::isSpace includes CR and LF, which is why no line break reaches a cell. Text is
        // copied undecoded, so entities stay as the source wrote them.
        if (c.isSpace()) {
            if (!blank_)
                out_ += u' ';
            blank_ = true;
            return;
        }
        blank_ = false;
        // A decoded line break never reaches a cell; "<" cannot, since it starts markup.
        out_ += c;
    }
    QString finish()
    {
        end_row();
        // The CRLF before the first row is removed so the result starts with "<TR>".
        return out_.startsWith(QLatin1String("\r\n")) ? out_.mid(2) : out_;
    }

private:
    QString out_;
    bool in_row_ = false;
    bool in_cell_ = false;
    bool blank_ = false;
};

} // namespace

QString capture_table_rows(const QByteArray& body, const QByteArray& content_type, const PageLimits& limits)
{
    if (limits.max_bytes > 0 && body.size() > limits.max_bytes)
        throw PageRefused(QStringLiteral("页面过大（%1 字节，上限 %2 字节），未读取。").arg(body.size()).arg(limits.max_bytes)
                              .toStdString());
    const QString text = decode_page(body, content_type);
    RowWriter rows;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c != u'<') {
            rows.text(c);
            ++i;
            continue;
        }
        // A comment with no "-->" runs to the end of the text.
        if (QStringView(text).mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = text.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        const bool closing = i + 1 < n && text[i + 1] == u'/';
        const qsizetype name = i + (closing ? 2 : 1);
        // Only a letter, "!" or "?" after "<" or "</" starts markup, so "a < b" and "</ x" stay
        // text.
        if (name >= n || !(is_ascii_letter(text[name]) || text[name] == u'!' || text[name] == u'?')) {
            rows.text(c);   // a "<" that starts no markup is text
            ++i;
            continue;
        }
        const qsizetype close = text.indexOf(u'>', name);
        // Any row and cell still open are closed by finish().
        if (close < 0)
            break;   // markup cut off at the end: nothing more to read
        // A script or style element is skipped with its content up to its end tag, matched
        // case-insensitively; with no end tag the rest of the page is skipped.
        if (!closing && (tag_is(text, name, QLatin1String("script")) || tag_is(text, name, QLatin1String("style")))) {
            const QLatin1String end_tag = tag_is(text, name, QLatin1String("script")) ? QLatin1String("</script")
                                                                                      : QLatin1String("</style");
            const qsizetype end = text.indexOf(end_tag, close + 1, Qt::CaseInsensitive);
            const qsizetype end_close = end < 0 ? -1 : text.indexOf(u'>', end);
            i = end_close < 0 ? n : end_close + 1;
            continue;
        }
        if (tag_is(text, name, QLatin1String("tr"))) {
            closing ? rows.end_row() : rows.start_row();
        } else if (tag_is(text, name, QLatin1String("td")) || tag_is(text, name, QLatin1String("th"))) {
            closing ? rows.end_cell() : rows.start_cell();
        } else if (tag_is(text, name, QLatin1String("table")) || tag_is(text, name, QLatin1String("tbody")) ||
                   tag_is(text, name, QLatin1String("thead")) || tag_is(text, name, QLatin1String("tfoot"))) {
            // Start and end tags of a table or its sections both end the current row, so no row
            // stays open across them.
            rows.end_row();
        }
        i = close + 1;
    }
    return rows.finish();
}

QString html_to_text(const QString& fragment)
{
    // An empty fragment is returned without parsing.
    if (fragment.isEmpty())
        return fragment;
    // The parser places a fragment's content inside the body it builds around it, which is why the
    // walk starts there.
    const GumboDocument document(fragment.toUtf8());
    const GumboNode* body = find_body(document.root());
    if (!body)
        return {};

    std::string raw;
    struct Frame {
        const GumboNode* node;
        unsigned next;
    };
    // The same explicit-stack walk as Serializer::run; frame is not used after a push.
    std::vector<Frame> stack{{body, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const GumboVector& children = frame.node->v.element.children;
        if (frame.next >= children.length) {
            // The space is added when the element's children are done: "<p>a</p><p>b</p>" gives "a
            // b".
            if (ends_block(frame.node->v.element.tag))
                raw += ' ';
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[frame.next++]);
        if (is_element(child)) {
            // Skipping the child without a frame drops its whole subtree and adds no block space
            // for it.
            if (hides_text(child->v.element.tag))
                continue;
            stack.push_back({child, 0});
        } else if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE
                   || child->type == GUMBO_NODE_CDATA) {
            // The parser has already decoded entities in text nodes, so the text is plain.
            raw += child->v.text.text;
        }
    }

    std::string out;
    out.reserve(raw.size());
    bool pending_blank = false;
    // Spaces before the first character are dropped because pending_blank stays false while out is
    // empty, and trailing ones are never written: "  a\n\n b " gives "a b".
    for (const char c : raw) {
        if (is_space(c)) {
            pending_blank = !out.empty();
            continue;
        }
        if (pending_blank)
            out += ' ';
        pending_blank = false;
        out += c;
    }
    return QString::fromStdString(out);
}

} // namespace hh
