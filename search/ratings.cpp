#include "ratings.h"

namespace hh {
namespace {

// Taobao offers without "正品" in the name are rated a scale lower.
bool strict_scale(const QString& sjlx, const QString& cpmc)
{
    return sjlx == QStringLiteral("淘宝网") && !cpmc.contains(QStringLiteral("正品"));
}

} // namespace

QString get_pjjb(qint64 rc, const QString& sjlx, const QString& cpmc)
{
    if (strict_scale(sjlx, cpmc)) {
        if (rc > 1000)
            return QStringLiteral("★★★★★");
        if (rc > 100)
            return QStringLiteral("★★★★");
        if (rc > 10)
            return QStringLiteral("★★★");
        return QStringLiteral("★★");
    }
    if (rc > 100)
        return QStringLiteral("★★★★★");
    if (rc > 10)
        return QStringLiteral("★★★★");
    return QStringLiteral("★★★");
}

QString get_zpbz(qint64 rc, const QString& sjlx, const QString& cpmc)
{
    if (sjlx != QStringLiteral("淘宝网"))
        return QStringLiteral("保障");
    const bool genuine = cpmc.contains(QStringLiteral("正品"));
    if (genuine)
        return rc > 10 && rc <= 100 ? QStringLiteral("可信") : QString();
    return rc > 100 ? QStringLiteral("可信") : QString();
}

} // namespace hh
