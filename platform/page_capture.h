#pragma once
// Turns whatever markup the server sent into the serialized page the readers frame:
// HTML5 parsing, upper-case tag names, each row tag and each cell on a new CR LF line,
// attributes kept, white-space runs collapsed, &, <, > and no-break space escaped.
#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace hh {

// What a page may cost before it is read: its size, and how deep its elements nest (the
// parser's time grows with the depth for every element, so a page nested a few hundred
// thousand deep would hold the reader for minutes).
struct PageLimits {
    static constexpr qsizetype default_max_bytes = 5 * 1024 * 1024;
    static constexpr int default_max_depth = 400;
    qsizetype max_bytes = default_max_bytes;   // of the body as received; 0: no limit
    int max_depth = default_max_depth;         // elements one inside another; 0: no limit
};

// A page refused unread; the message says why, for the user.
class PageRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// content_type: the HTTP Content-Type header (may be empty); its charset wins over a meta tag.
// Throws PageRefused, before parsing, for a page beyond the limits.
QString capture_page(const QByteArray& body, const QByteArray& content_type = {}, const PageLimits& limits = {});

// The table rows of a page in the same framing, for a page that is only a table of plain
// cells (the price history): "<TR>" on a line of its own, each cell "<TD>text</TD>" on the
// next lines (TH cells too), "</TR>" after a row's last cell. One pass over the text, no
// tree: markup inside a cell is dropped and its text kept as written (character references
// included), white-space runs collapse to one space, comments and script and style bodies
// are skipped. Whatever the markup, the time is linear in its size, and only the size
// limit applies (there is no nesting to bound). Throws PageRefused beyond max_bytes.
QString capture_table_rows(const QByteArray& body, const QByteArray& content_type = {}, const PageLimits& limits = {});

// Renders a markup fragment as plain text: tags dropped, character references decoded.
QString html_to_text(const QString& fragment);

} // namespace hh
