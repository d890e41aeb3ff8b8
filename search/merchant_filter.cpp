#include "merchant_filter.h"

#include "store/results_table.h"

namespace hh {
namespace {
const char* const kMerchants[8] = {"", "淘宝网", "天猫商城", "京东商城", "亚马逊", "当当网", "苏宁易购", "1号店"};
}

QString merchant_of_box(int index)
{
    return index >= 1 && index <= 7 ? QString::fromUtf8(kMerchants[index]) : QString();
}

BoundStatement merchant_filter(const std::array<bool, 8>& boxes)
{
    if (boxes[0])
        return {results_table::select_by_price(), {}};
    QVariantList merchants;
    for (int i = 1; i < 8; ++i)
        if (boxes[i])
            merchants << merchant_of_box(i);
    if (merchants.isEmpty())
        merchants << QStringLiteral("全部");
    return {results_table::select_of_merchants_by_price(int(merchants.size())), merchants};
}

} // namespace hh
