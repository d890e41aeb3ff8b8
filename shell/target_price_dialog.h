#pragma once
// The tip the favourites grid's current-price cell shows for a favourite with a target
// (set in "提醒设置…").
#include <QString>
#include <optional>

namespace hh {


// "目标价：￥199.00", with "（已达到）" when the current price (as the page gave it) is
// at or below it; empty without a target.
QString target_price_tip(std::optional<qint64> target_fen, const QString& current_price);

} // namespace hh
