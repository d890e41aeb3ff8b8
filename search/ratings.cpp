/*
 * Derives an offer's star rating and trust label from its popularity, merchant and name; both
 * functions single out Taobao offers and whether the name carries the genuine marker.
 */
#include "ratings.h"

namespace hh {
namespace {

const QString kTaobao = QStringLiteral("淘宝网");
const QString kGenuine = QStringLiteral("正品");

// Taobao offers without "正品" in the name are rated a scale lower.
bool strict_scale(const QString& merchant, const QString& product_name)
{
    return merchant == kTaobao && !product_name.contains(kGenuine);
}

} // namespace

QString star_rating(qint64 popularity, const QString& merchant, const QString& product_name)
{
    // Strict scale: popularity 500 gives four stars here but five otherwise; thresholds are
    // strict, so exactly 100 gives three stars here.
    if (strict_scale(merchant, product_name)) {
        if (popularity > 1000)
            return QStringLiteral("★★★★★");
        if (popularity > 100)
            return QStringLiteral("★★★★");
        if (popularity > 10)
            return QStringLiteral("★★★");
        return QStringLiteral("★★");
    }
    if (popularity > 100)
        return QStringLiteral("★★★★★");
    if (popularity > 10)
        return QStringLiteral("★★★★");
    return QStringLiteral("★★★");
}

QString trust_label(qint64 popularity, const QString& merchant, const QString& product_name)
{
    if (merchant != kTaobao)
        return QStringLiteral("保障");
    // Marked Taobao offers are trusted only for popularity 11 to 100, so above 100 they get no
    // label, while unmarked ones need more than 100.
    if (product_name.contains(kGenuine))
        return popularity > 10 && popularity <= 100 ? QStringLiteral("可信") : QString();
    return popularity > 100 ? QStringLiteral("可信") : QString();
}

} // namespace hh
