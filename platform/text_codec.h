#pragma once
// Conversions between the client's Unicode strings and the Chinese code pages that
// the service and the cipher speak. GB18030 is used for encoding: it is a superset of
// GBK and GB2312 and gives the same bytes for every character those two know.
#include <QByteArray>
#include <QString>

namespace hh {

QByteArray to_gbk(const QString& text);
QString from_gbk(const QByteArray& bytes);

// Decodes bytes in the named charset ("gbk", "gb2312", "gb18030", "utf-8", ...).
// An unknown or empty charset is read as UTF-8 when the bytes are valid UTF-8, else GBK.
QString decode_text(const QByteArray& bytes, const QByteArray& charset);

// Percent-encodes the GBK bytes of a query value: everything but unreserved
// characters (A-Z a-z 0-9 - . _ ~) becomes %XX, so "&", "#", "%", "+" and blanks
// reach the service as part of the value.
QByteArray percent_encode_gbk(const QString& value);

// The number of UTF-16 units of the longest prefix of text whose GB18030 bytes number
// at most max_bytes; a character is never split.
int gbk_prefix_length(const QString& text, int max_bytes);

} // namespace hh
