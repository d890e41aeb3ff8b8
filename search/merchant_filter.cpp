/*
 * Maps the eight merchant boxes to merchant names: box 0 stands for all merchants, and boxes 1 to
 * 7 index the name table.
 */
#include "merchant_filter.h"

namespace hh {
namespace {
const char* const kMerchants[8] = {"", "淘宝网", "天猫商城", "京东商城", "亚马逊", "当当网", "苏宁易购", "1号店"};
}

QString merchant_of_box(int index)
{
    // Any index outside 1..7, including 0 or a negative one, yields an empty string instead of
    // reading the table.
    return index >= 1 && index <= 7 ? QString::fromUtf8(kMerchants[index]) : QString();
}

std::optional<QStringList> ticked_merchants(const std::array<bool, 8>& boxes)
{
    if (boxes[0])
        return std::nullopt;
    QStringList merchants;
    for (int i = 1; i < 8; ++i)
        if (boxes[i])
            merchants << merchant_of_box(i);
    return merchants;
}

} // namespace hh
