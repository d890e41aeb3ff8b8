#pragma once
// The statement of the result query for the state of the eight merchant boxes.
#include <QString>
#include <array>

namespace hh {

// boxes[0] is "全部", boxes[1..7] the merchants in box order.
QString merchant_statement(const std::array<bool, 8>& boxes);

// The merchant value of boxes 2 to 8 (index 1 to 7); index 0 ("全部") has none.
QString merchant_of_box(int index);

} // namespace hh
