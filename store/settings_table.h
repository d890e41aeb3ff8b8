#pragma once
// Table xxb: the single settings row. Every field holds enciphered text.
#include <QLatin1String>
#include <QString>

namespace hh::settings_table {
inline constexpr QLatin1String name{"xxb"};
inline constexpr QLatin1String version{"ver"};
inline constexpr QLatin1String account_user{"u"};
inline constexpr QLatin1String account_password{"p"};
inline constexpr QLatin1String affiliate_pid{"a"};
inline constexpr QLatin1String affiliate_union{"b"};

inline QString select_all()
{
    return QStringLiteral("select * from %1").arg(name);
}
} // namespace hh::settings_table
