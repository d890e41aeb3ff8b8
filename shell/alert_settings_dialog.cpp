/*
 * Shows one favourite's target price and alert rule for editing and stores the result. The
 * constructor builds the form and fills it from the request's fields; fields() reads the widgets
 * back as raw text and values, and accept() passes them to read_alert_settings(), shows each
 * returned message beside its field and closes only when nothing failed. AlertSettingsSeam::ask()
 * either runs the dialog modally or hands the request to a handler kept in one process-wide slot.
 * ask_alert_settings() builds the request from TargetPrices and AlertRules, reads the answer again
 * and writes it back only when it is taken.
 */
#include "alert_settings_dialog.h"

#include "platform/price_text.h"
#include "platform/ui_port.h"
#include "watch/target_price.h"
#include "watch/alert_rules.h"
#include "watch/target_prices.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace hh {
namespace {

AlertSettingsSeam::Handler& seam_handler()
{
    // Function-local static shared by ask, set_handler and clear_handler; while it is empty, ask
    // shows the real dialog.
    static AlertSettingsSeam::Handler handler;
    return handler;
}

QLabel* error_label(const char* name)
{
    // Starts hidden; show_error reveals it only for a non-empty message.
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(QStringLiteral("color: #C00000;"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

void show_error(QLabel* label, const QString& message)
{
    label->setText(message);
    // An empty message hides the label, so a message from an earlier OK disappears once its field
    // is taken.
    label->setVisible(!message.isEmpty());
}

template <class Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A field and the message beside it.
QWidget* with_error(QWidget* field, QLabel* error)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(field);
    // Stretch 1 goes to the message, so the field keeps its own width and a long message wraps in
    // the rest of the row; zero margins keep the row aligned with the plain rows of the form.
    row->addWidget(error, 1);
    return box;
}

} // namespace

AlertSettingsDialog::AlertSettingsDialog(const AlertSettingsRequest& request, QWidget* parent)
    : QDialog(parent),
      target_(named(new QLineEdit, "target_edit")),
      target_error_(error_label("target_error")),
      any_drop_(named(new QCheckBox(QStringLiteral("任何降价")), "any_drop_box")),
      min_drop_(named(new QLineEdit, "min_drop_edit")),
      min_drop_error_(error_label("min_drop_error")),
      min_drop_percent_(named(new QSpinBox, "min_drop_percent_spin")),
      at_target_(named(new QCheckBox(QStringLiteral("降到目标价时")), "at_target_box")),
      new_low_(named(new QCheckBox(QStringLiteral("历史新低（180天内最低价）")), "new_low_box")),
      back_in_stock_(named(new QCheckBox(QStringLiteral("到货（缺货后又可购买）")), "back_in_stock_box")),
      on_rise_(named(new QCheckBox(QStringLiteral("涨价")), "on_rise_box")),
      daily_cap_(named(new QSpinBox, "daily_cap_spin")),
      rule_error_(error_label("rule_error"))
{
    setObjectName(QStringLiteral("alert_settings_dialog"));
    setWindowTitle(QStringLiteral("提醒设置"));
    target_->setPlaceholderText(QStringLiteral("留空则不设目标价"));
    min_drop_->setPlaceholderText(QStringLiteral("不限"));
    // At the minimum of 0 the spin box shows its special text instead of "0 %", so zero reads as
    // no limit; the daily cap below works the same way over 0 to 99.
    min_drop_percent_->setRange(0, 100);
    min_drop_percent_->setSuffix(QStringLiteral(" %"));
    min_drop_percent_->setSpecialValueText(QStringLiteral("不限"));
    daily_cap_->setRange(0, 99);
    daily_cap_->setSuffix(QStringLiteral(" 条"));
    daily_cap_->setSpecialValueText(QStringLiteral("不限"));

    auto* name = new QLabel(request.product_name);
    name->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("目标价（元）："), with_error(target_, target_error_));
    form->addRow(QStringLiteral("通知："), any_drop_);
    form->addRow(QStringLiteral("降价至少（元）："), with_error(min_drop_, min_drop_error_));
    form->addRow(QStringLiteral("降价至少："), min_drop_percent_);
    form->addRow(QString(), at_target_);
    form->addRow(QString(), new_low_);
    form->addRow(QString(), back_in_stock_);
    form->addRow(QString(), on_rise_);
    form->addRow(QStringLiteral("每天最多："), daily_cap_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttons"));
    // OK reaches the overridden accept(), so the dialog can close as accepted only after the
    // checks there.
    connect(buttons, &QDialogButtonBox::accepted, this, &AlertSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AlertSettingsDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(name);
    layout->addLayout(form);
    layout->addWidget(rule_error_);
    layout->addWidget(buttons);

    // Filled after the widgets are in place; setValue clamps into the ranges set above, so a
    // stored percent of 150 opens as 100.
    const AlertSettingsFields& f = request.fields;
    target_->setText(f.target);
    any_drop_->setChecked(f.any_drop);
    min_drop_->setText(f.min_drop_yuan);
    min_drop_percent_->setValue(f.min_drop_percent);
    at_target_->setChecked(f.at_target);
    new_low_->setChecked(f.new_low);
    back_in_stock_->setChecked(f.back_in_stock);
    on_rise_->setChecked(f.on_rise);
    daily_cap_->setValue(f.daily_cap);
}

AlertSettingsFields AlertSettingsDialog::fields() const
{
    // Text fields are returned as typed, with no parsing; reading them is left to
    // read_alert_settings().
    AlertSettingsFields f;
    f.target = target_->text();
    f.any_drop = any_drop_->isChecked();
    f.min_drop_yuan = min_drop_->text();
    f.min_drop_percent = min_drop_percent_->value();
    f.at_target = at_target_->isChecked();
    f.new_low = new_low_->isChecked();
    f.back_in_stock = back_in_stock_->isChecked();
    f.on_rise = on_rise_->isChecked();
    f.daily_cap = daily_cap_->value();
    return f;
}

void AlertSettingsDialog::accept()
{
    // All three messages are set on each try, so every field shows its current state rather than
    // the state from the previous OK.
    const AlertSettingsInput in = read_alert_settings(fields());
    show_error(target_error_, in.target_error);
    show_error(min_drop_error_, in.min_drop_error);
    show_error(rule_error_, in.rule_error);
    if (in.ok())
        QDialog::accept();
}

std::optional<AlertSettingsFields> AlertSettingsSeam::ask(QWidget* parent, const AlertSettingsRequest& request)
{
    // An installed handler answers instead of the window, and its fields come back unchecked.
    if (seam_handler())
        return seam_handler()(request);
    // Modal and on the stack: fields() is read after exec() returns, while the widgets still
    // exist.
    AlertSettingsDialog dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.fields();
}

void AlertSettingsSeam::set_handler(Handler handler)
{
    seam_handler() = std::move(handler);
}

void AlertSettingsSeam::clear_handler()
{
    seam_handler() = nullptr;
}

std::optional<AlertSettingsInput> ask_alert_settings(QWidget* parent, UiPort& ui, TargetPrices& targets, AlertRules& rules,
                                                     const QString& favourite_id, const QString& product_name)
{
    AlertSettingsRequest request;
    request.product_name = product_name;
    request.fields = alert_settings_fields(targets.get(favourite_id), rules.get(favourite_id));
    const std::optional<AlertSettingsFields> answer = AlertSettingsSeam::ask(parent, request);
    if (!answer)
        return std::nullopt;
    // Read again here because a handler's answer never went through the dialog's accept().
    const AlertSettingsInput in = read_alert_settings(*answer);
    if (!in.ok()) {
        // Only the first non-empty message is shown, in the order target, minimum drop, rule; the
        // returned input still carries all three, and nothing is stored.
        for (const QString& message : {in.target_error, in.min_drop_error, in.rule_error})
            if (!message.isEmpty()) {
                ui.notice(message);
                break;
            }
        return in;
    }
    // An empty target yields no target_fen and clears any stored target instead of keeping it.
    if (in.target_fen)
        targets.set(favourite_id, *in.target_fen);
    else
        targets.clear(favourite_id);
    rules.set(favourite_id, in.rule);
    ui.set_status(in.target_fen ? QStringLiteral("提醒设置已保存，目标价 %1").arg(price_text(fen_text(*in.target_fen)))
                                : QStringLiteral("提醒设置已保存"));
    return in;
}

} // namespace hh
