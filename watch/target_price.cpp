/*
 * Turns the text a user types into a target price in fen. It maps full-width digits, point and
 * minus to their plain forms, then trims and strips one currency sign and one trailing 元. The
 * remaining text is checked in a fixed order: empty, shape, sign, decimals, size, zero. Each
 * refusal carries its Error and a message for the user; only the last step converts the digits to
 * fen with to_fen.
 */
#include "watch/target_price.h"

namespace hh {
namespace {

// The TooLarge message names nine digits, so it must stay in step with this limit.
constexpr int kMaxWholeDigits = kMaxPriceWholeDigits;

// Full-width digits and point as their plain forms; everything else unchanged.
QString plain_digits(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        // For example '１' (U+FF11) becomes '1'. Mapping the full-width minus as well lets "－５" be
        // refused as Negative rather than NotAPrice.
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            c = QChar(u'0' + (c.unicode() - 0xFF10));
        else if (c.unicode() == 0xFF0E)
            c = QChar(u'.');
        else if (c.unicode() == 0xFF0D)
            c = QChar(u'-');
    }
    return out;
}

struct Digits {
    QString whole;
    QString fraction;
};

// "digits" or "digits.digits"; nullopt for any other shape.
std::optional<Digits> split_decimal(const QString& text)
{
    // Only the first point splits. A second one stays in the fraction and fails the digit test, so
    // "1.2.3" is refused.
    const qsizetype point = text.indexOf(u'.');
    Digits d{point < 0 ? text : text.left(point), point < 0 ? QString() : text.mid(point + 1)};
    // An empty part on either side of a point is refused: ".5" and "5." are both nullopt.
    if (d.whole.isEmpty() || (point >= 0 && d.fraction.isEmpty()))
        return std::nullopt;
    for (const QString* part : {&d.whole, &d.fraction})
        for (QChar c : *part)
            if (c < u'0' || c > u'9')
                return std::nullopt;
    return d;
}

QString significant(const QString& whole)
{
    // Leading zeros are dropped but the last digit is kept: "007" gives "7" and "000" gives "0".
    qsizetype first = 0;
    while (first < whole.size() - 1 && whole[first] == u'0')
        ++first;
    return whole.mid(first);
}

qint64 to_fen(const Digits& d)
{
    // Only the first two fraction digits are used; callers refuse longer fractions before this.
    // For "199.5": 199 × 100 + 5 × 10 = 19950.
    qint64 fen = significant(d.whole).toLongLong() * 100;
    if (!d.fraction.isEmpty())
        fen += d.fraction.left(1).toLongLong() * 10;
    if (d.fraction.size() > 1)
        fen += d.fraction.mid(1, 1).toLongLong();
    return fen;
}

TargetPriceInput refused(TargetPriceInput::Error error, const QString& message)
{
    TargetPriceInput r;
    r.error = error;
    r.message = message;
    return r;
}

} // namespace

TargetPriceInput parse_target_price(const QString& text)
{
    // Trimming both before and after the sign and the 元 lets "￥ 199 元" become "199".
    QString t = plain_digits(text).trimmed();
    if (t.startsWith(u'￥') || t.startsWith(u'¥'))
        t = t.mid(1).trimmed();
    if (t.endsWith(u'元'))
        t = t.chopped(1).trimmed();
    if (t.isEmpty())
        return refused(TargetPriceInput::Empty, QStringLiteral("请输入目标价，例如 199 或 199.50。"));

    // The minus is checked after the shape, so "-5" is Negative but "-abc" is NotAPrice. "￥-5" is
    // Negative because the sign was stripped first.
    const bool minus = t.startsWith(u'-');
    const auto d = split_decimal(minus ? t.mid(1).trimmed() : t);
    if (!d) {
        // The user's own text goes back into the message, cut so a pasted page stays readable.
        const QString shown = text.trimmed().size() > 20 ? text.trimmed().left(20) + QStringLiteral("…") : text.trimmed();
        return refused(TargetPriceInput::NotAPrice,
                       QStringLiteral("“%1”不是价格。请只输入数字，例如 199 或 199.50。").arg(shown));
    }
    if (minus)
        return refused(TargetPriceInput::Negative, QStringLiteral("目标价不能是负数。"));
    // "199.500" is refused even though its value is exact to the fen.
    if (d->fraction.size() > 2)
        return refused(TargetPriceInput::TooManyDecimals, QStringLiteral("目标价最多两位小数（精确到分），例如 199.99。"));
    // Leading zeros do not count towards the limit, so "0000000001" passes as one digit.
    if (significant(d->whole).size() > kMaxWholeDigits)
        return refused(TargetPriceInput::TooLarge, QStringLiteral("目标价太大：小数点前最多 9 位数字。"));
    const qint64 fen = to_fen(*d);
    // "0.00" reaches here and gives 0; "0.001" was already refused for its three decimals.
    if (fen == 0)
        return refused(TargetPriceInput::Zero, QStringLiteral("目标价必须大于 0。"));
    TargetPriceInput r;
    r.fen = fen;
    return r;
}

} // namespace hh
