#include "target_price_dialog.h"

#include "dialog_seam.h"

#include "platform/price_text.h"
#include "platform/ui_port.h"
#include "watch/target_price.h"
#include "watch/target_prices.h"

namespace hh {

TargetPriceEdit apply_target_price_text(TargetPrices& targets, const QString& favourite_id, const QString& text)
{
    TargetPriceEdit edit;
    const TargetPriceInput input = parse_target_price(text);
    if (input.error == TargetPriceInput::Empty) {
        targets.clear(favourite_id);
        edit.outcome = TargetPriceEdit::Cleared;
    } else if (!input.ok()) {
        edit.outcome = TargetPriceEdit::Refused;
        edit.message = input.message;
    } else {
        targets.set(favourite_id, input.fen);
        edit.outcome = TargetPriceEdit::Set;
        edit.fen = input.fen;
    }
    return edit;
}

std::optional<TargetPriceEdit> ask_target_price(QWidget* parent, UiPort& ui, TargetPrices& targets,
                                                const QString& favourite_id, const QString& product_name)
{
    const std::optional<qint64> now = targets.get(favourite_id);
    TextInputRequest request;
    request.title = QStringLiteral("设置目标价");
    request.label = QStringLiteral("%1\n\n价格降到多少元时通知您（留空则取消目标价）：").arg(product_name);
    request.text = now ? fen_text(*now) : QString();
    const std::optional<QString> answer = TextInputSeam::get_text(parent, request);
    if (!answer)
        return std::nullopt;
    const TargetPriceEdit edit = apply_target_price_text(targets, favourite_id, *answer);
    switch (edit.outcome) {
    case TargetPriceEdit::Set:
        ui.set_status(QStringLiteral("目标价已设为 %1").arg(price_text(fen_text(edit.fen))));
        break;
    case TargetPriceEdit::Cleared:
        ui.set_status(QStringLiteral("目标价已取消"));
        break;
    case TargetPriceEdit::Refused:
        ui.notice(edit.message);
        break;
    }
    return edit;
}

QString target_price_tip(std::optional<qint64> target_fen, const QString& current_price)
{
    if (!target_fen)
        return {};
    QString tip = QStringLiteral("目标价：%1").arg(price_text(fen_text(*target_fen)));
    const std::optional<qint64> current = page_price_fen(current_price);
    if (current && *current <= *target_fen)
        tip += QStringLiteral("（已达到）");
    return tip;
}

} // namespace hh
