/*
 * Decides whether a value may be saved for a key: setting_problem returns an empty string when the
 * value passes, and otherwise a message for the user. Control characters are refused for every key
 * first. After that, one rule is picked by key from the host, range, quiet-hours, web-address and
 * mail checks, and keys without a rule pass.
 */
#include "settings/setting_checks.h"

#include "platform/mail_sender.h"
#include "settings/quiet_hours.h"
#include "settings/setting_check.h"

#include <QRegularExpression>
#include <QUrl>

namespace hh {
namespace {

// Tab counts as a control character too, since every code point below 0x20 is refused along with
// DEL.
bool has_control(const QString& value)
{
    for (QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// Allows at most 12 digits and no sign, so "-5" and "1e9" give nothing and the conversion cannot
// overflow qint64.
std::optional<qint64> whole_number(const QString& value)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,12}$"));
    if (!digits.match(value.trimmed()).hasMatch())
        return std::nullopt;
    return value.trimmed().toLongLong();
}

QString number_problem(const QString& value, qint64 low, qint64 high)
{
    const auto n = whole_number(value);
    // A non-number and an out-of-range number get the same message; for example, "abc" for a key
    // ranged 0 to 10080 is told that range.
    if (!n || *n < low || *n > high)
        return QStringLiteral("请输入 %1 到 %2 之间的整数。").arg(low).arg(high);
    return {};
}

bool host_name(const QString& host)
{
    // Allows letters, digits, dots and hyphens, starting and ending with a letter or digit;
    // blanks, underscores and colons never match.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    return host.size() <= 253 && shape.match(host).hasMatch();
}

QString host_problem(const QString& value)
{
    QString v = value.trimmed();
    // The service may be named with its scheme: https:// is reached over TLS.
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")})
        if (v.startsWith(scheme, Qt::CaseInsensitive)) {
            v = v.mid(scheme.size());
            if (v.endsWith(u'/'))
                v.chop(1);
            break;
        }
    // The port is whatever follows the last colon, so "svc.example:70000" splits into
    // "svc.example" and "70000", which then fails the range 1 to 65535.
    const qsizetype colon = v.lastIndexOf(u':');
    const QString host = colon < 0 ? v : v.left(colon);
    if (v.isEmpty())
        return QStringLiteral("请填写服务地址，例如 127.0.0.1:18080。");
    if (!host_name(host) || (colon >= 0 && !number_problem(v.mid(colon + 1), 1, 65535).isEmpty()))
        return QStringLiteral("“%1”不是主机名（可带端口），例如 127.0.0.1:18080。").arg(v);
    return {};
}

QString web_address_problem(const QString& value)
{
    const QString v = value.trimmed();
    if (v.isEmpty())
        return {};
    const QUrl url(v, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty() || v.contains(u' '))
        return QStringLiteral("请填写以 http:// 或 https:// 开头的完整地址。");
    return {};
}

QString addresses_problem(const QString& value, bool many)
{
    const QStringList parts = value.split(u',', Qt::SkipEmptyParts);
    if (!many && parts.size() > 1)
        return QStringLiteral("只能填写一个邮件地址。");
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty() && !plain_mail_address(part.trimmed()))
            return QStringLiteral("“%1”不是邮件地址。").arg(part.trimmed());
    return {};
}

} // namespace

// The control check runs before any rule, so it also holds for keys with no rule of their own,
// such as browser_command.
QString setting_problem(const QString& key, const QString& value)
{
    // One line each: a line break would end the value and start a key of its own.
    if (has_control(value))
        return QStringLiteral("不能含有换行或其他控制字符。");
    if (key == QLatin1String("service_host") || key == QLatin1String("version_host"))
        return host_problem(value);
    // The same ranges the settings reader holds a value to, so what is saved is what is used.
    if (const auto range = setting_range(key))
        return number_problem(value, range->min, range->max);
    if (key == QLatin1String("quiet_hours"))
        return parse_quiet_hours(value) ? QString() : QStringLiteral("请按“22:00-07:00”的格式填写，留空表示不设免打扰时段。");
    if (key == QLatin1String("webhook_url"))
        return web_address_problem(value);
    if (key == QLatin1String("mail_server")) {
        const QString v = value.trimmed();
        // No port is allowed here, because a colon fails the host shape; an empty server passes.
        return v.isEmpty() || host_name(v) ? QString() : QStringLiteral("“%1”不是主机名。").arg(v);
    }
    if (key == QLatin1String("mail_port"))
        return number_problem(value, 1, 65535);
    if (key == QLatin1String("mail_starttls"))
        return value.trimmed() == QLatin1String("0") || value.trimmed() == QLatin1String("1")
                   ? QString()
                   : QStringLiteral("只能是 1（要求 STARTTLS）或 0。");
    if (key == QLatin1String("mail_from"))
        return addresses_problem(value, false);
    if (key == QLatin1String("mail_to"))
        return addresses_problem(value, true);
    return {};
}

} // namespace hh
