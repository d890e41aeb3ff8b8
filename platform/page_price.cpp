/*
 * Reads a price string strictly into fen, and writes fen back in the short form pages use.
 */
#include "platform/page_price.h"

namespace hh {

std::optional<qint64> page_price_fen(const QString& raw)
{
    const QString text = raw.trimmed();
    const qsizetype point = text.indexOf(u'.');
    const QStringView whole = point < 0 ? QStringView(text) : QStringView(text).left(point);
    const QStringView fraction = point < 0 ? QStringView() : QStringView(text).mid(point + 1);
    // Rejects an empty whole part (".5"), a bare point ("5.") and more than two decimals
    // ("1.234"). A second point fails the digit check below.
    if (whole.isEmpty() || (point >= 0 && fraction.isEmpty()) || fraction.size() > 2)
        return std::nullopt;
    qint64 fen = 0;
    int significant = 0;
    for (const QChar c : whole) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Leading zeros do not count, so "0000000001" passes while "1000000000" fails.
        if (significant > 0 || c != u'0')
            ++significant;
        if (significant > kMaxPriceWholeDigits)
            return std::nullopt;
        fen = fen * 10 + (c.unicode() - u'0');
    }
    fen *= 100;
    qint64 unit = 10;
    for (const QChar c : fraction) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // For "199.05" this is 19900 + 0*10 + 5*1 = 19905, and "199.5" gives 19950.
        fen += (c.unicode() - u'0') * unit;
        unit /= 10;
    }
    return fen;
}

QString fen_text(qint64 fen)
{
    QString text = QString::number(fen / 100);
    const qint64 rest = fen % 100;
    if (rest == 0)
        return text;
    text += u'.' + QString::number(rest / 10);
    if (rest % 10 != 0)
        text += QString::number(rest % 10);
    return text;
}

} // namespace hh
