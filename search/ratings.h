#pragma once
// The star rating and trust label the client derives from an offer's popularity,
// its merchant and whether its name claims to be genuine ("正品").
#include <QString>

namespace hh {

// "★★" to "★★★★★".
QString star_rating(qint64 popularity, const QString& merchant, const QString& product_name);
// "保障", "可信" or empty.
QString trust_label(qint64 popularity, const QString& merchant, const QString& product_name);

} // namespace hh
