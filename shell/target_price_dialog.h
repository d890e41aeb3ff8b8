#pragma once
// Setting a favourite's target price from the favourites grid: what the typed text does
// to the stored target, the dialog that asks for it, and the tip the current-price cell
// shows for a favourite with a target.
#include <QString>
#include <optional>

class QWidget;

namespace hh {

class TargetPrices;
class UiPort;

struct TargetPriceEdit {
    enum Outcome { Set, Cleared, Refused };
    Outcome outcome = Refused;
    qint64 fen = 0;      // Set: the new target
    QString message;     // Refused: why, for the user
};

// Blank text (or only a currency sign) clears the favourite's target, a price sets it;
// anything else is refused and the stored target stays as it was.
TargetPriceEdit apply_target_price_text(TargetPrices& targets, const QString& favourite_id, const QString& text);

// Asks for the target of one favourite, showing the one it has, and stores the answer;
// a refused text is explained through ui.notice. nullopt when the user cancelled.
std::optional<TargetPriceEdit> ask_target_price(QWidget* parent, UiPort& ui, TargetPrices& targets,
                                                const QString& favourite_id, const QString& product_name);

// "目标价：￥199.00", with "（已达到）" when the current price (as the page gave it) is
// at or below it; empty without a target.
QString target_price_tip(std::optional<qint64> target_fen, const QString& current_price);

} // namespace hh
