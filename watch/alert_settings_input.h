#pragma once
// What the "提醒设置…" dialog's fields hold, read into a target price and a rule, with a
// message for each field that cannot be taken. Plain values, so the checks are tested
// without a window and the dialog only shows them.
#include "watch/alert_rule.h"

#include <QString>
#include <optional>

namespace hh {

struct AlertSettingsFields {
    QString target;              // the target price as typed; blank: none
    bool any_drop = true;
    QString min_drop_yuan;       // a drop of at least this much, as typed; blank: not asked
    int min_drop_percent = 0;    // 0: not asked
    bool at_target = false;
    bool new_low = false;
    bool back_in_stock = false;
    bool on_rise = false;
    int daily_cap = 0;           // 0: no cap
};

struct AlertSettingsInput {
    std::optional<qint64> target_fen;   // nullopt: no target (a stored one is cleared)
    AlertRule rule;
    QString target_error;               // beside the target field; empty when it is fine
    QString min_drop_error;             // beside the drop amount; empty when it is fine
    QString rule_error;                 // under the choices: a rule that could never notify

    bool ok() const { return target_error.isEmpty() && min_drop_error.isEmpty() && rule_error.isEmpty(); }
};

AlertSettingsInput read_alert_settings(const AlertSettingsFields& fields);

// The fields showing a stored target and rule.
AlertSettingsFields alert_settings_fields(std::optional<qint64> target_fen, const AlertRule& rule);

} // namespace hh
