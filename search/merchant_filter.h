#pragma once
// The merchants whose rows the results grid shows, for the state of the eight merchant
// boxes.
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace hh {

// boxes[0] is "全部", boxes[1..7] the merchants in box order. "全部" ticked: every row
// (none); otherwise the ticked merchants in box order, an empty list when no box is
// ticked, which selects no row.
std::optional<QStringList> ticked_merchants(const std::array<bool, 8>& boxes);

// The merchant value of boxes 2 to 8 (index 1 to 7); index 0 ("全部") has none.
QString merchant_of_box(int index);

} // namespace hh
