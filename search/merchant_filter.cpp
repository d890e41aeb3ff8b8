#include "merchant_filter.h"

#include <QStringList>

namespace hh {
namespace {
const char* const kMerchants[8] = {"", "淘宝网", "天猫商城", "京东商城", "亚马逊", "当当网", "苏宁易购", "1号店"};
}

QString merchant_of_box(int index)
{
    return index >= 1 && index <= 7 ? QString::fromUtf8(kMerchants[index]) : QString();
}

QString merchant_statement(const std::array<bool, 8>& boxes)
{
    if (boxes[0])
        return QStringLiteral("select * from cxnr order by jg");
    QString sql = QStringLiteral("select * from cxnr where");
    bool first = true;
    for (int i = 1; i < 8; ++i) {
        if (!boxes[i])
            continue;
        // The fragments keep their blanks, so neighbouring conditions meet with two.
        sql += (first ? QStringLiteral(" sjlx=\"") : QStringLiteral(" or sjlx=\"")) + merchant_of_box(i) +
               QStringLiteral("\" ");
        first = false;
    }
    if (first)
        return QStringLiteral("select * from cxnr where sjlx=\"全部\" order by jg");
    return sql + QStringLiteral(" order by jg");
}

} // namespace hh
