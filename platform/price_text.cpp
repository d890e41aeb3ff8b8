#include "platform/price_text.h"

#include "platform/page_price.h"

#include <QStringList>

#include <algorithm>
#include <string>

namespace hh {
namespace {

const QString kYuan = QStringLiteral("￥");

// A decimal number as sign, digits and the count of digits after the point.
struct Decimal {
    bool negative = false;
    std::string digits;   // no leading zeros; "0" for zero
    int scale = 0;
};

std::optional<Decimal> parse_decimal(const QString& text)
{
    Decimal d;
    int i = 0;
    const int n = int(text.size());
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        d.negative = text[i] == '-';
        ++i;
    }
    bool point = false;
    bool any_digit = false;
    std::string raw;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c == '.') {
            if (point)
                return std::nullopt;
            point = true;
        } else if (c >= '0' && c <= '9') {
            raw += char(c.unicode());
            any_digit = true;
            if (point)
                ++d.scale;
        } else {
            return std::nullopt;
        }
    }
    if (!any_digit)
        return std::nullopt;
    const auto first = raw.find_first_not_of('0');
    d.digits = first == std::string::npos ? "0" : raw.substr(first);
    if (d.digits == "0")
        d.negative = false;
    return d;
}

// Magnitudes as digit strings of equal length.
std::string padded(const Decimal& d, int scale, size_t width)
{
    std::string s = d.digits + std::string(size_t(scale - d.scale), '0');
    return std::string(width > s.size() ? width - s.size() : 0, '0') + s;
}

std::string add_digits(const std::string& a, const std::string& b)
{
    std::string r(a.size() + 1, '0');
    int carry = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const size_t k = a.size() - 1 - i;
        const int v = (a[k] - '0') + (b[k] - '0') + carry;
        r[r.size() - 1 - i] = char('0' + v % 10);
        carry = v / 10;
    }
    r[0] = char('0' + carry);
    return r;
}

// a >= b
std::string sub_digits(const std::string& a, const std::string& b)
{
    std::string r(a.size(), '0');
    int borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const size_t k = a.size() - 1 - i;
        int v = (a[k] - '0') - (b[k] - '0') - borrow;
        borrow = v < 0;
        if (v < 0)
            v += 10;
        r[k] = char('0' + v);
    }
    return r;
}

// Rounds the unscaled digits to 15 significant digits, half away from zero.
std::string round_significant(std::string digits)
{
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return "0";
    digits = digits.substr(first);
    constexpr size_t keep = 15;
    if (digits.size() <= keep)
        return digits;
    const size_t dropped = digits.size() - keep;
    std::string kept = digits.substr(0, keep);
    if (digits[keep] >= '5') {
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[size_t(i)] == '9')
            kept[size_t(i--)] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[size_t(i)];
    }
    return kept + std::string(dropped, '0');
}

QString format(const std::string& unscaled, int scale)
{
    std::string s = unscaled;
    if (int(s.size()) <= scale)
        s = std::string(size_t(scale) + 1 - s.size(), '0') + s;
    std::string whole = s.substr(0, s.size() - size_t(scale));
    std::string frac = s.substr(s.size() - size_t(scale));
    const auto w = whole.find_first_not_of('0');
    whole = w == std::string::npos ? "0" : whole.substr(w);
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    return QString::fromStdString(frac.empty() ? whole : whole + "." + frac);
}

struct Difference {
    int sign;             // sign of a - b
    std::string amount;   // |a - b| unscaled
    int scale;
};

Difference difference(const Decimal& a, const Decimal& b)
{
    const int scale = std::max(a.scale, b.scale);
    const size_t width = std::max(a.digits.size() + size_t(scale - a.scale), b.digits.size() + size_t(scale - b.scale));
    const std::string x = padded(a, scale, width);
    const std::string y = padded(b, scale, width);
    const int mag = x.compare(y);   // same width: compares as numbers
    if (a.negative != b.negative)
        return {a.negative ? -1 : 1, add_digits(x, y), scale};
    if (mag == 0)
        return {0, "0", scale};
    const int sign = (mag > 0 ? 1 : -1) * (a.negative ? -1 : 1);
    return {sign, mag > 0 ? sub_digits(x, y) : sub_digits(y, x), scale};
}

} // namespace

QString price_text(const QString& price)
{
    // A cell that holds no price gets no text rather than a "￥" over whatever it held.
    if (!readable_price(price))
        return {};
    const QString amount = price.trimmed();
    return amount.contains('.') ? kYuan + amount : kYuan + amount + QStringLiteral(".00");
}

QString popularity_text(const QString& count, const QString& merchant)
{
    if (count.isEmpty())
        return {};
    static const QString sales[] = {QStringLiteral("淘宝网"), QStringLiteral("天猫商城")};
    static const QString reviews[] = {QStringLiteral("京东商城"), QStringLiteral("亚马逊"), QStringLiteral("当当网"),
                                      QStringLiteral("苏宁易购"), QStringLiteral("1号店")};
    if (std::find(std::begin(sales), std::end(sales), merchant) != std::end(sales))
        return QStringLiteral("销量") + count + QStringLiteral("笔");
    if (std::find(std::begin(reviews), std::end(reviews), merchant) != std::end(reviews))
        return QStringLiteral("评论") + count + QStringLiteral("条");
    return {};
}

std::optional<QString> decimal_difference(const QString& a, const QString& b)
{
    const auto x = parse_decimal(a);
    const auto y = parse_decimal(b);
    if (!x || !y)
        return std::nullopt;
    const Difference d = difference(*x, *y);
    return format(round_significant(d.amount), d.scale);
}

PriceChange current_price_text(const QString& stored_price, const QString& current_price)
{
    if (!readable_price(current_price) || !readable_price(stored_price))
        return {};
    const auto stored = parse_decimal(stored_price);
    const auto current = parse_decimal(current_price);
    if (!stored || !current)
        return {};
    const Difference d = difference(*current, *stored);
    if (d.sign == 0)
        return {PriceChange::Equal, {}};
    QString amount = format(round_significant(d.amount), d.scale);
    if (!current_price.contains('.') && !amount.contains('.'))
        amount += QStringLiteral(".00");
    const QString price = price_text(current_price);
    const bool up = d.sign > 0;
    return {up ? PriceChange::Up : PriceChange::Down,
            price + (up ? QStringLiteral("，涨价") : QStringLiteral("，降价")) + kYuan + amount};
}

QString price_range_tip(const PriceRange& range)
{
    const auto line = [](const QString& label, const QString& price) {
        if (!readable_price(price))
            return QString();
        return label + price_text(price);
    };
    QStringList lines;
    for (const QString& text : {line(QStringLiteral("收藏后最低价："), range.lowest),
                                line(QStringLiteral("收藏后最高价："), range.highest)})
        if (!text.isEmpty())
            lines << text;
    return lines.join('\n');
}

} // namespace hh
