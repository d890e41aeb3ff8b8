#pragma once
// How the page readers turn a cut cell into the value they store.
#include <QDate>
#include <QString>
#include <optional>

namespace hh {

// Decodes the character references a serialized page carries in cell text: the named
// &amp; &lt; &gt; &quot; &apos; &nbsp; and numeric ones (&#38; &#x26;). A reference the
// function does not know, or one without its closing ";", is kept as it stands.
QString decode_references(const QString& text);

// A whole decimal number: an optional sign and digits only, within 64 bits.
std::optional<qint64> whole_number(const QString& text);

// Whole days from 30 December 1899 to the given date (41275 on 1 January 2013).
qint64 day_number(const QDate& date);
inline qint64 today_number() { return day_number(QDate::currentDate()); }

} // namespace hh
