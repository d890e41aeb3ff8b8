/*
 * Turns raw cell text into stored values: it decodes character references, reads whole numbers and
 * counts days from a fixed starting day. decode_references scans the text once. It hands each &…;
 * body to named_reference or numeric_reference, and keeps the text as it stands where neither
 * yields a code point.
 */
#include "cell_text.h"

#include <QDateTime>

namespace hh {
namespace {

std::optional<char32_t> named_reference(QStringView name)
{
    struct Named {
        const char* name;
        char32_t code;
    };
    static const Named kNamed[] = {{"amp", '&'},  {"lt", '<'},    {"gt", '>'},
                                   {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
    for (const Named& n : kNamed)
        if (name == QLatin1String(n.name))
            return n.code;
    return std::nullopt;
}

std::optional<char32_t> numeric_reference(QStringView body)
{
    // body is what follows "&#": digits, or "x" and hex digits.
    bool ok = false;
    uint code = 0;
    if (body.startsWith(u'x') || body.startsWith(u'X'))
        code = body.mid(1).toUInt(&ok, 16);
    else
        code = body.toUInt(&ok, 10);
    // Zero, values above U+10FFFF and surrogate codes are refused, so such a reference stays as
    // text.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return char32_t(code);
}

} // namespace

QString decode_references(const QString& text)
{
    // Text without any '&' is returned as it came, without building a new string.
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c != u'&') {
            out += c;
            ++i;
            continue;
        }
        // The longest reference we decode is short; a far ";" belongs to something else.
        const qsizetype semi = text.indexOf(u';', i + 1);
        std::optional<char32_t> code;
        // The ';' must be at most ten characters after the '&', with a non-empty body between
        // them. In "&nbsp;" it is five on; in the longest numeric reference, "&#x10FFFF;", it is
        // nine on.
        if (semi > i + 1 && semi - i <= 10) {
            const QStringView body = QStringView(text).mid(i + 1, semi - i - 1);
            code = body.startsWith(u'#') ? numeric_reference(body.mid(1)) : named_reference(body);
        }
        // Only the '&' is copied and the scan resumes right after it, so an unknown name such as
        // "&copy;" comes out unchanged, one character at a time.
        if (!code) {
            out += c;
            ++i;
            continue;
        }
        out += QString::fromUcs4(&*code, 1);
        i = semi + 1;
    }
    return out;
}

std::optional<qint64> whole_number(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype start = (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Sign and digits are already checked, so toLongLong fails only on overflow, as with
    // 9223372036854775808.
    if (!ok)
        return std::nullopt;
    return value;
}

qint64 day_number(const QDate& date)
{
    // Day 0 is 30 December 1899, so 1 January 1900 is day 2 and earlier dates are negative.
    return QDate(1899, 12, 30).daysTo(date);
}

qint64 today_number(const Clock& clock, const QTimeZone& zone)
{
    return day_number(QDateTime::fromMSecsSinceEpoch(clock.now_ms(), zone).date());
}

} // namespace hh
