#include "settings/setting_check.h"

#include <QLatin1String>

namespace hh {
namespace {

struct NamedRange {
    const char* key;
    SettingRange range;
};

// Bounds far beyond any sensible choice and far below what would overflow or disable
// the thing: an hour for a download, a week between watch checks.
const NamedRange kRanges[] = {
    {"connect_timeout", {1, 600, 10, "秒"}},
    {"stall_timeout", {1, 600, 20, "秒"}},
    {"download_timeout", {1, 3600, 60, "秒"}},
    {"picture_max_bytes", {1024, 64 * 1024 * 1024, 5242880, "字节"}},
    {"page_max_bytes", {64 * 1024, 64 * 1024 * 1024, 5242880, "字节"}},
    {"picture_cache_mb", {16, 1024 * 1024, 512, "MB"}},
    {"watch_minutes", {0, 7 * 24 * 60, 60, "分钟"}},
    {"mail_port", {1, 65535, 587, ""}},
};

} // namespace

std::optional<SettingRange> setting_range(const QString& key)
{
    for (const NamedRange& r : kRanges)
        if (key == QLatin1String(r.key))
            return r.range;
    return std::nullopt;
}

CheckedSetting check_setting(const QString& key, const QString& text)
{
    const SettingRange range = setting_range(key).value_or(SettingRange{});
    const QString value = text.trimmed();
    bool digits = !value.isEmpty();
    for (qsizetype i = 0; i < value.size(); ++i)
        if (!(value[i].isDigit() && value[i].unicode() < 0x80) && !(i == 0 && value[i] == u'-' && value.size() > 1))
            digits = false;
    bool ok = false;
    const qint64 n = digits ? value.toLongLong(&ok) : 0;
    CheckedSetting out;
    out.value = range.fallback;
    // With its blank before it, or nothing at all for a bare number.
    const QString unit = *range.unit ? QStringLiteral(" ") + QString::fromUtf8(range.unit) : QString();
    const QString shown = value.size() > 24 ? value.left(24) + QStringLiteral("…") : value;
    if (!digits) {
        out.problem = QStringLiteral("设置 %1 的值“%2”不是整数，已改用默认值 %3%4。")
                          .arg(key, shown, QString::number(range.fallback), unit);
    } else if (!ok || n < range.min || n > range.max) {   // !ok: too many digits for 64 bits
        out.problem = QStringLiteral("设置 %1 的值 %2 超出范围（%3 到 %4%5），已改用默认值 %6%5。")
                          .arg(key, shown, QString::number(range.min), QString::number(range.max), unit,
                               QString::number(range.fallback));
    } else {
        out.value = n;
    }
    return out;
}

} // namespace hh
