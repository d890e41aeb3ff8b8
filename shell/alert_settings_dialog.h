#pragma once
// "提醒设置…": one favourite's target price and alert rule in one dialog. The dialog only
// shows fields and the messages read_alert_settings() gives for them; it closes with OK
// only once every field can be taken. A seam lets tests answer it without a window.
#include "watch/alert_settings_input.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace hh {

class AlertRules;
class TargetPrices;
class UiPort;

struct AlertSettingsRequest {
    QString product_name;
    AlertSettingsFields fields;   // what the dialog shows when it opens
};

class AlertSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit AlertSettingsDialog(const AlertSettingsRequest& request, QWidget* parent = nullptr);

    AlertSettingsFields fields() const;
    // Checks the fields: with a message beside each one that cannot be taken the dialog
    // stays open; otherwise it closes as accepted.
    void accept() override;

private:
    QLineEdit* target_;
    QLabel* target_error_;
    QCheckBox* any_drop_;
    QLineEdit* min_drop_;
    QLabel* min_drop_error_;
    QSpinBox* min_drop_percent_;
    QCheckBox* at_target_;
    QCheckBox* new_low_;
    QCheckBox* back_in_stock_;
    QCheckBox* on_rise_;
    QSpinBox* daily_cap_;
    QLabel* rule_error_;
};

class AlertSettingsSeam {
public:
    // The fields the user confirmed; nullopt when the dialog was cancelled.
    static std::optional<AlertSettingsFields> ask(QWidget* parent, const AlertSettingsRequest& request);

    using Handler = std::function<std::optional<AlertSettingsFields>(const AlertSettingsRequest&)>;
    static void set_handler(Handler handler);
    static void clear_handler();
};

// Asks for one favourite's settings, showing those it has, and stores the answer: the
// target set or cleared, the rule set. An answer that cannot be taken (only a test's seam
// gives one) is explained through ui.notice and changes nothing. nullopt when cancelled.
std::optional<AlertSettingsInput> ask_alert_settings(QWidget* parent, UiPort& ui, TargetPrices& targets, AlertRules& rules,
                                                     const QString& favourite_id, const QString& product_name);

} // namespace hh
