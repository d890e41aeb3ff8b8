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

// Renders a markup fragment as plain text: tags dropped, character references decoded.
QString html_to_text(const QString& fragment);

} // namespace hh
