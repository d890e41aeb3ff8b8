#pragma once
// How the page readers turn a cut cell into the value they store.
#include "platform/clock.h"

#include <QDate>
#include <QString>
#include <QTimeZone>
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
// The day number of the clock's moment as a calendar in the zone reads it.
qint64 today_number(const Clock& clock = system_clock(), const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace hh
