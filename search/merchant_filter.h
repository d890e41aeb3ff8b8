#pragma once
// The results query's statement for the state of the eight merchant boxes.
#include "store/bound_statement.h"

#include <QString>
#include <array>

namespace hh {

// boxes[0] is "全部", boxes[1..7] the merchants in box order; the merchants are bound
// values. No box ticked selects the merchant "全部", which no row has.
BoundStatement merchant_filter(const std::array<bool, 8>& boxes);

// The merchant value of boxes 2 to 8 (index 1 to 7); index 0 ("全部") has none.
QString merchant_of_box(int index);

} // namespace hh
