#include "markup_depth.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

namespace hh {

namespace {

enum TagFlag : unsigned {
    kVoid = 1u << 0,          // never holds anything
    kRawText = 1u << 1,       // its content is text up to its own end tag
    kFormatting = 1u << 2,    // opened again after an implied close
    kSpecial = 1u << 3,       // stops the search of an unmatched end tag
    kBoundary = 1u << 4,      // ends the default scope
    kClosesP = 1u << 5,       // closes an open p first
    kBreakout = 1u << 6,      // leaves SVG or MathML content
    kMarker = 1u << 7,        // the formatting elements opened inside it end with it
    kHeading = 1u << 8,
    kIntegration = 1u << 9,   // SVG or MathML element whose content is HTML again
};

using FlagTable = std::unordered_map<std::string_view, unsigned>;

void add(FlagTable& table, unsigned flag, std::initializer_list<std::string_view> names)
{
    for (const std::string_view name : names)
        table[name] |= flag;
}

const FlagTable& html_flags()
{
    static const FlagTable table = [] {
        FlagTable t;
        add(t, kVoid, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                       "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
        add(t, kRawText, {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"});
        add(t, kFormatting, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong",
                             "tt", "u"});
        add(t, kSpecial,
            {"address", "applet",   "area",     "article",  "aside",    "base",       "basefont", "bgsound",
             "blockquote", "body",  "br",       "button",   "caption",  "center",     "col",      "colgroup",
             "dd",       "details", "dir",      "div",      "dl",       "dt",         "embed",    "fieldset",
             "figcaption", "figure", "footer",  "form",     "frame",    "frameset",   "h1",       "h2",
             "h3",       "h4",      "h5",       "h6",       "head",     "header",     "hgroup",   "hr",
             "html",     "iframe",  "img",      "input",    "keygen",   "li",         "link",     "listing",
             "main",     "marquee", "menu",     "meta",     "nav",      "noembed",    "noframes", "noscript",
             "object",   "ol",      "p",        "param",    "plaintext", "pre",       "script",   "search",
             "section",  "select",  "source",   "style",    "summary",  "table",      "tbody",    "td",
             "template", "textarea", "tfoot",   "th",       "thead",    "title",      "tr",       "track",
             "ul",       "wbr",     "xmp"});
        add(t, kBoundary, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"});
        // A table is left out: in a page without a doctype it opens inside the p.
        add(t, kClosesP, {"address", "article", "aside",  "blockquote", "center", "details", "dialog",  "dir",
                          "div",     "dl",      "fieldset", "figcaption", "figure", "footer", "header", "hgroup",
                          "main",    "menu",    "nav",    "ol",         "p",      "search",  "section", "summary",
                          "ul",      "h1",      "h2",     "h3",         "h4",     "h5",      "h6",      "pre",
                          "listing", "form",    "li",     "dd",         "dt",     "plaintext", "hr",    "xmp"});
        add(t, kBreakout, {"b",  "big", "blockquote", "body", "br",   "center", "code",   "dd",     "div",
                           "dl", "dt",  "em",         "embed", "h1",  "h2",     "h3",     "h4",     "h5",
                           "h6", "head", "hr",        "i",    "img",  "li",     "listing", "menu",  "meta",
                           "nobr", "ol", "p",         "pre",  "ruby", "s",      "small",  "span",   "strong",
                           "strike", "sub", "sup",    "table", "tt",  "u",      "ul",     "var"});
        add(t, kMarker, {"applet", "caption", "marquee", "object", "template", "td", "th"});
        add(t, kHeading, {"h1", "h2", "h3", "h4", "h5", "h6"});
        return t;
    }();
    return table;
}

unsigned flags_of(std::string_view name)
{
    const FlagTable& table = html_flags();
    const auto it = table.find(name);
    return it == table.end() ? 0u : it->second;
}

// Treated as integration points whatever their namespace or attributes: taking one for an
// integration point when the parser does not only makes the count deeper.
bool is_integration_name(std::string_view name)
{
    return name == "mi" || name == "mo" || name == "mn" || name == "ms" || name == "mtext" || name == "annotation-xml"
        || name == "foreignobject" || name == "desc" || name == "title";
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool is_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

struct Open {
    std::string name;
    unsigned flags = 0;   // for SVG and MathML elements only kIntegration (with kSpecial, kBoundary)
    bool foreign = false;
};

class Scanner {
public:
    Scanner(std::string_view markup, int limit) : text_(markup), limit_(limit) {}

    // Reads until the end or until the limit is passed; returns whether it was passed.
    bool run()
    {
        const size_t n = text_.size();
        size_t i = 0;
        while (i < n && !exceeded_) {
            const size_t lt = text_.find('<', i);
            if (lt == std::string_view::npos) {
                characters();
                break;
            }
            if (lt > i)
                characters();
            i = lt;
            if (i + 1 >= n) {
                characters();
                break;
            }
            const char c = text_[i + 1];
            if (c == '!') {
                i = text_.substr(i + 2, 2) == "--" ? comment_end(i + 4) : after('>', i + 2);
            } else if (c == '?') {
                i = after('>', i + 2);
            } else if (c == '/') {
                if (i + 2 < n && is_alpha(text_[i + 2])) {
                    Tag tag;
                    i = read_tag(i + 2, tag);
                    if (i == std::string_view::npos)
                        break;   // a tag cut off by the end is dropped
                    end_tag(tag.name);
                } else if (i + 2 < n && text_[i + 2] == '>') {
                    i += 3;
                } else {
                    i = after('>', i + 2);
                }
            } else if (is_alpha(c)) {
                Tag tag;
                i = read_tag(i + 1, tag);
                if (i == std::string_view::npos)
                    break;
                if (!start_tag(tag))
                    break;   // plaintext: the rest is text
                if (raw_text_) {
                    i = raw_text_end(i, tag.name);
                    raw_text_ = false;
                }
            } else {
                characters();
                ++i;
            }
        }
        return exceeded_;
    }

    int deepest() const { return deepest_; }

private:
    struct Tag {
        std::string name;
        bool self_closing = false;
    };

    // The position after the next c at or after from; the end when there is none.
    size_t after(char c, size_t from) const
    {
        const size_t at = text_.find(c, from);
        return at == std::string_view::npos ? text_.size() : at + 1;
    }

    size_t comment_end(size_t from) const
    {
        // "<!-->" and "<!--->" are whole comments.
        if (text_.substr(from, 1) == ">")
            return from + 1;
        if (text_.substr(from, 2) == "->")
            return from + 2;
        const size_t plain = text_.find("-->", from);
        const size_t bang = text_.find("--!>", from);
        if (plain == std::string_view::npos && bang == std::string_view::npos)
            return text_.size();
        if (bang == std::string_view::npos || (plain != std::string_view::npos && plain < bang))
            return plain + 3;
        return bang + 4;
    }

    // Reads a tag's name and attributes from the first letter of its name; returns the
    // position after its ">", or npos when the markup ends inside it.
    size_t read_tag(size_t j, Tag& tag) const
    {
        const size_t n = text_.size();
        while (j < n && !is_space(text_[j]) && text_[j] != '/' && text_[j] != '>')
            tag.name += lower(text_[j++]);
        for (;;) {
            while (j < n && is_space(text_[j]))
                ++j;
            if (j >= n)
                return std::string_view::npos;
            if (text_[j] == '>')
                return j + 1;
            if (text_[j] == '/') {
                if (j + 1 < n && text_[j + 1] == '>') {
                    tag.self_closing = true;
                    return j + 2;
                }
                ++j;
                continue;
            }
            // An attribute name; its first character may be "=".
            ++j;
            while (j < n && !is_space(text_[j]) && text_[j] != '/' && text_[j] != '>' && text_[j] != '=')
                ++j;
            while (j < n && is_space(text_[j]))
                ++j;
            if (j >= n || text_[j] != '=')
                continue;
            ++j;
            while (j < n && is_space(text_[j]))
                ++j;
            if (j >= n)
                return std::string_view::npos;
            if (text_[j] == '"' || text_[j] == '\'') {
                const size_t close = text_.find(text_[j], j + 1);
                if (close == std::string_view::npos)
                    return std::string_view::npos;
                j = close + 1;
            } else {
                while (j < n && !is_space(text_[j]) && text_[j] != '>')
                    ++j;
            }
        }
    }

    // After a raw-text element's start tag: the position after its end tag. The first
    // "</name" is taken; where the parser reads further (escaped script), the rest is
    // read as markup here, which can only count deeper.
    size_t raw_text_end(size_t from, const std::string& name) const
    {
        const size_t n = text_.size();
        for (size_t at = text_.find("</", from); at != std::string_view::npos; at = text_.find("</", at + 2)) {
            const size_t end = at + 2 + name.size();
            if (end > n)
                break;
            bool same = true;
            for (size_t k = 0; k < name.size() && same; ++k)
                same = lower(text_[at + 2 + k]) == name[k];
            if (!same || (end < n && !is_space(text_[end]) && text_[end] != '/' && text_[end] != '>'))
                continue;
            Tag ignored;
            const size_t past = read_tag(at + 2, ignored);
            return past == std::string_view::npos ? n : past;
        }
        return n;
    }

    bool html_context() const
    {
        return stack_.empty() || !stack_.back().foreign || (stack_.back().flags & kIntegration);
    }

    static bool is_html(const Open& e, std::string_view name) { return !e.foreign && e.name == name; }
    static bool is_special(const Open& e) { return (e.flags & kSpecial) != 0; }
    static bool is_boundary(const Open& e) { return (e.flags & kBoundary) != 0; }
    static bool is_table_boundary(const Open& e)
    {
        return !e.foreign && (e.name == "table" || e.name == "html" || e.name == "template");
    }

    // An element that holds nothing still stands one level below its parent.
    void leaf()
    {
        const int depth = int(stack_.size()) + 3;
        deepest_ = std::max(deepest_, depth);
        if (depth > limit_)
            exceeded_ = true;
    }

    void push(std::string name, bool foreign)
    {
        Open e;
        e.foreign = foreign;
        if (!foreign) {
            e.flags = flags_of(name);
        } else if (is_integration_name(name)) {
            e.flags = kIntegration | kSpecial | kBoundary;
        }
        e.name = std::move(name);
        stack_.push_back(std::move(e));
        // html and body are always open beneath.
        const int depth = int(stack_.size()) + 2;
        deepest_ = std::max(deepest_, depth);
        if (depth > limit_)
            exceeded_ = true;
    }

    // Pops the element at index and everything above it. Formatting elements above it
    // are opened again at the next content, unless a cell or another marker ends with them.
    void pop_through(size_t index)
    {
        std::vector<Open> reopened;
        if (stack_[index].flags & kMarker)
            reopen_.clear();
        for (size_t j = index + 1; j < stack_.size(); ++j) {
            Open& e = stack_[j];
            if (e.flags & kMarker) {
                reopened.clear();
                reopen_.clear();
            } else if (!e.foreign && (e.flags & kFormatting)) {
                reopened.push_back(std::move(e));
            }
        }
        stack_.resize(index);
        // Those already waiting were opened after these, so they stay after them.
        reopen_.insert(reopen_.begin(), std::make_move_iterator(reopened.begin()),
                       std::make_move_iterator(reopened.end()));
    }

    void reopen_formatting()
    {
        if (reopen_.empty() || !html_context())
            return;
        std::vector<Open> waiting;
        waiting.swap(reopen_);
        for (Open& e : waiting)
            push(std::move(e.name), false);
    }

    void characters() { reopen_formatting(); }

    // Index of the nearest open element named name (HTML) before stop says no; -1 if none.
    template <typename Stop>
    long find_open(std::string_view name, Stop stop) const
    {
        for (size_t k = stack_.size(); k-- > 0;) {
            if (is_html(stack_[k], name))
                return long(k);
            if (stop(stack_[k]))
                return -1;
        }
        return -1;
    }

    void close_p()
    {
        const long at = find_open("p", [](const Open& e) { return is_boundary(e) || is_html(e, "button"); });
        if (at >= 0)
            pop_through(size_t(at));
    }

    void close_list_item(std::initializer_list<std::string_view> names)
    {
        for (size_t k = stack_.size(); k-- > 0;) {
            const Open& e = stack_[k];
            if (!e.foreign && std::find(names.begin(), names.end(), e.name) != names.end()) {
                pop_through(k);
                return;
            }
            if (is_special(e) && !is_html(e, "address") && !is_html(e, "div") && !is_html(e, "p"))
                return;
        }
    }

    bool top_is(std::string_view name) const { return !stack_.empty() && is_html(stack_.back(), name); }

    // Returns false when the rest of the markup is text.
    bool start_tag(Tag& tag)
    {
        if (!html_context()) {
            if (!(flags_of(tag.name) & kBreakout)) {
                if (tag.self_closing)
                    leaf();
                else
                    push(std::move(tag.name), true);
                return true;
            }
            while (!stack_.empty() && stack_.back().foreign && !(stack_.back().flags & kIntegration))
                stack_.pop_back();
        }
        const std::string& name = tag.name;
        if (name == "html" || name == "head" || name == "body" || name == "frameset")
            return true;   // merged into the one already open
        if (name == "svg" || name == "math") {
            reopen_formatting();
            if (tag.self_closing)
                leaf();
            else
                push(std::move(tag.name), true);
            return true;
        }
        const unsigned flags = flags_of(name);
        if (flags & kClosesP)
            close_p();
        if (name == "li")
            close_list_item({"li"});
        else if (name == "dd" || name == "dt")
            close_list_item({"dd", "dt"});
        if ((flags & kHeading) && !stack_.empty() && !stack_.back().foreign && (stack_.back().flags & kHeading))
            pop_through(stack_.size() - 1);
        if (name == "td" || name == "th") {
            for (size_t k = stack_.size(); k-- > 0;) {
                if (is_html(stack_[k], "td") || is_html(stack_[k], "th")) {
                    pop_through(k);
                    break;
                }
                if (is_table_boundary(stack_[k]))
                    break;
            }
            if (top_is("table"))
                push("tbody", false);
            if (top_is("tbody") || top_is("thead") || top_is("tfoot"))
                push("tr", false);
        } else if (name == "tr") {
            const long at = find_open("tr", is_table_boundary);
            if (at >= 0)
                pop_through(size_t(at));
            if (top_is("table"))
                push("tbody", false);
        } else if (name == "tbody" || name == "thead" || name == "tfoot") {
            for (size_t k = stack_.size(); k-- > 0;) {
                if (is_html(stack_[k], "tbody") || is_html(stack_[k], "thead") || is_html(stack_[k], "tfoot")) {
                    pop_through(k);
                    break;
                }
                if (is_table_boundary(stack_[k]))
                    break;
            }
        } else if (name == "option" || name == "optgroup") {
            if (top_is("option"))
                pop_through(stack_.size() - 1);
            if (name == "optgroup" && top_is("optgroup"))
                pop_through(stack_.size() - 1);
        } else if (name == "button") {
            const long at = find_open("button", is_boundary);
            if (at >= 0)
                pop_through(size_t(at));
        } else if (name == "a") {
            // An a still open closes first, when nothing special stands above it.
            if (!forget_reopened("a")) {
                const long at = find_open("a", [](const Open& e) { return is_special(e); });
                if (at >= 0)
                    pop_through(size_t(at));
            }
        }
        reopen_formatting();
        if (flags & kVoid) {
            leaf();
            return true;
        }
        push(name, false);
        if (name == "plaintext")
            return false;
        if (flags & kRawText) {
            raw_text_ = true;
            stack_.pop_back();
        }
        return true;
    }

    // Drops the most recent waiting formatting element named name; whether there was one.
    bool forget_reopened(std::string_view name)
    {
        for (size_t k = reopen_.size(); k-- > 0;) {
            if (reopen_[k].name == name) {
                reopen_.erase(reopen_.begin() + long(k));
                return true;
            }
        }
        return false;
    }

    void end_tag(const std::string& name)
    {
        if (!stack_.empty() && stack_.back().foreign) {
            if (name == "p" || name == "br") {
                while (!stack_.empty() && stack_.back().foreign && !(stack_.back().flags & kIntegration))
                    stack_.pop_back();
            } else {
                size_t k = stack_.size();
                while (k-- > 0 && stack_[k].foreign) {
                    if (stack_[k].name == name) {
                        pop_through(k);
                        return;
                    }
                }
            }
        }
        html_end_tag(name);
    }

    void html_end_tag(const std::string& name)
    {
        if (name == "body" || name == "html" || name == "br")
            return;
        const unsigned flags = flags_of(name);
        if (name == "p") {
            close_p();
        } else if (name == "form") {
            // Only the form itself leaves the stack, and what is open inside it stays
            // inside it in the tree: a form with something still open is counted on.
            if (top_is("form"))
                pop_through(stack_.size() - 1);
        } else if (name == "li") {
            const long at = find_open(
                "li", [](const Open& e) { return is_boundary(e) || is_html(e, "ol") || is_html(e, "ul"); });
            if (at >= 0)
                pop_through(size_t(at));
        } else if (flags & kHeading) {
            for (size_t k = stack_.size(); k-- > 0;) {
                if (!stack_[k].foreign && (stack_[k].flags & kHeading)) {
                    pop_through(k);
                    return;
                }
                if (is_boundary(stack_[k]))
                    return;
            }
        } else if (flags & kFormatting) {
            if (forget_reopened(name))
                return;
            // With a special element above it the parser moves elements about without
            // making the stack deeper; counting as before is then the deeper guess.
            const long at = find_open(name, [](const Open& e) { return is_special(e); });
            if (at >= 0)
                pop_through(size_t(at));
        } else if (flags & kSpecial) {
            const bool table_part = name == "td" || name == "th" || name == "tr" || name == "tbody" || name == "thead"
                || name == "tfoot" || name == "table" || name == "caption";
            const long at = table_part ? find_open(name, is_table_boundary) : find_open(name, is_boundary);
            if (at >= 0)
                pop_through(size_t(at));
        } else {
            const long at = find_open(name, [](const Open& e) { return is_special(e); });
            if (at >= 0)
                pop_through(size_t(at));
        }
    }

    std::string_view text_;
    int limit_;
    std::vector<Open> stack_;
    std::vector<Open> reopen_;   // formatting elements closed by implication, oldest first
    int deepest_ = 2;
    bool exceeded_ = false;
    bool raw_text_ = false;
};

} // namespace

bool nests_deeper_than(std::string_view markup, int max_depth)
{
    return Scanner(markup, max_depth).run();
}

int markup_depth(std::string_view markup)
{
    Scanner scanner(markup, INT_MAX);
    scanner.run();
    return scanner.deepest();
}

} // namespace hh
