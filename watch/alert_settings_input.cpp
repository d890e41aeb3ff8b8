/*
 * Reads the dialog's fields into a target price and a rule, collecting one message per field that
 * cannot be taken, and turns a stored target and rule back into fields.
 */
#include "watch/alert_settings_input.h"

#include "watch/target_price.h"

namespace hh {

AlertSettingsInput read_alert_settings(const AlertSettingsFields& f)
{
    AlertSettingsInput in;
    const TargetPriceInput target = parse_target_price(f.target);
    // A blank target means no target and no error; any other failure keeps the parser's message.
    if (target.ok())
        in.target_fen = target.fen;
    else if (target.error != TargetPriceInput::Empty)
        in.target_error = target.message;

    const TargetPriceInput drop = parse_target_price(f.min_drop_yuan);
    if (drop.ok())
        in.rule.min_drop_fen = drop.fen;
    else if (drop.error != TargetPriceInput::Empty)
        // The target's words would name the wrong field.
        in.min_drop_error = QString(drop.message).replace(QStringLiteral("目标价"), QStringLiteral("降价金额"));

    in.rule.any_drop = f.any_drop;
    // Out-of-range numbers are clamped rather than reported: a percent of 150 becomes 100, a cap
    // of -1 becomes 0.
    in.rule.min_drop_percent = qBound(0, f.min_drop_percent, 100);
    in.rule.at_target = f.at_target;
    in.rule.new_low = f.new_low;
    in.rule.back_in_stock = f.back_in_stock;
    in.rule.on_rise = f.on_rise;
    in.rule.daily_cap = qMax(0, f.daily_cap);

    if (in.rule.at_target && !in.target_fen && in.target_error.isEmpty())
        in.target_error = QStringLiteral("选择了“降到目标价时”，请填写目标价。");
    const bool any_choice = in.rule.any_drop || in.rule.min_drop_fen > 0 || in.rule.min_drop_percent > 0 ||
                            in.rule.at_target || in.rule.new_low || in.rule.back_in_stock || in.rule.on_rise;
    // A bad drop amount leaves min_drop_fen at 0, which can make the rule look empty; only the
    // drop field's own message is shown then, not a second one.
    if (!any_choice && in.min_drop_error.isEmpty())
        in.rule_error = QStringLiteral("请至少选择一种提醒。");
    return in;
}

AlertSettingsFields alert_settings_fields(std::optional<qint64> target_fen, const AlertRule& rule)
{
    AlertSettingsFields f;
    f.target = target_fen ? fen_text(*target_fen) : QString();
    f.any_drop = rule.any_drop;
    f.min_drop_yuan = rule.min_drop_fen > 0 ? fen_text(rule.min_drop_fen) : QString();
    f.min_drop_percent = rule.min_drop_percent;
    f.at_target = rule.at_target;
    f.new_low = rule.new_low;
    f.back_in_stock = rule.back_in_stock;
    f.on_rise = rule.on_rise;
    f.daily_cap = rule.daily_cap;
    return f;
}

} // namespace hh
