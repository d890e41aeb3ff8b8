#pragma once
// The star rating and trust label the client derives from an offer's popularity,
// its merchant and whether its name claims to be genuine ("正品").
#include <QString>

namespace hh {

QString get_pjjb(qint64 rc, const QString& sjlx, const QString& cpmc);
QString get_zpbz(qint64 rc, const QString& sjlx, const QString& cpmc);

} // namespace hh
