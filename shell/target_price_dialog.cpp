/*
 * Builds the favourites price tip from a target in fen, marking it reached when the page's price
 * parses to a value at or below the target.
 */
#include "target_price_dialog.h"

#include "platform/price_text.h"
#include "watch/target_price.h"

namespace hh {

QString target_price_tip(std::optional<qint64> target_fen, const QString& current_price)
{
    if (!target_fen)
        return {};
    QString tip = QStringLiteral("目标价：%1").arg(price_text(fen_text(*target_fen)));
    // A current price that cannot be parsed simply leaves off the reached mark.
    const std::optional<qint64> current = page_price_fen(current_price);
    if (current && *current <= *target_fen)
        tip += QStringLiteral("（已达到）");
    return tip;
}

} // namespace hh
