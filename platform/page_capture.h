#pragma once
// Turns whatever markup the server sent into the serialized page the readers frame:
// HTML5 parsing, upper-case tag names, each row tag and each cell on a new CR LF line,
// attributes kept, white-space runs collapsed, &, <, > and no-break space escaped.
#include <QByteArray>
#include <QString>

namespace hh {

// content_type: the HTTP Content-Type header (may be empty); its charset wins over a meta tag.
QString capture_page(const QByteArray& body, const QByteArray& content_type = {});

// Renders a markup fragment as plain text: tags dropped, character references decoded.
QString html_to_text(const QString& fragment);

} // namespace hh
