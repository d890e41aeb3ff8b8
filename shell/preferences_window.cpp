/*
 * Edits the settings file's values in a dialog, checks them, saves them and sends a test notice
 * through each channel. On open it loads the file once and builds one row per field in the three
 * tables below; each row pairs a line edit with a hidden red error label, both stored under the
 * setting's key. values() reads the fields back, check_fields() shows every problem, and save()
 * either writes at once or first stores a new mail password in the keyring on a thread of its own,
 * ending in write_settings(). The test notice uses the fields as they stand, saved or not.
 */
#include "preferences_window.h"

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/guarded.h"
#include "settings/app_settings.h"
#include "settings/ini_edit.h"
#include "settings/mail_password.h"
#include "settings/setting_checks.h"
#include "watch/channel_ledger.h"
#include "watch/channel_sender.h"
#include "watch/desktop_notifier.h"
#include "watch/notice_channels.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hh {
namespace {

// key is the settings key and also the start of the edit's and error label's object names; hint
// becomes the edit's placeholder text.
struct Field {
    const char* key;
    const char* caption;
    const char* hint;
};

// The order within each table sets both the form rows' order and the order keys() returns.
const Field kGeneral[] = {
    {"service_host", "比价服务地址：", "主机名，可带端口，例如 127.0.0.1:18080"},
    {"browser_command", "浏览器：", "留空则用桌面默认浏览器"},
    {"watch_minutes", "检查间隔（分钟）：", "0 表示不检查降价"},
    {"quiet_hours", "免打扰时段：", "例如 22:00-07:00，留空表示不设"},
};
const Field kWebhook[] = {
    {"webhook_url", "Webhook 地址：", "http:// 或 https:// 开头，留空表示不用"},
    {"webhook_body", "内容模板：", "{summary} {body} {product} {price} {link}，\\n 换行"},
    {"webhook_content_type", "内容类型：", "text/plain; charset=utf-8"},
};
const Field kMail[] = {
    {"mail_server", "SMTP 服务器：", "留空表示不用"},
    {"mail_port", "端口：", "587；465 为全程 TLS"},
    {"mail_user", "用户名：", ""},
    {"mail_password", "密码：", "存入钥匙环；留空则用钥匙环中已存的密码"},
    {"mail_from", "发件人：", "留空则用用户名"},
    {"mail_to", "收件人：", "多个地址用逗号分开"},
};

// STARTTLS is a check box rather than a line edit, so it is kept out of the tables and added on
// its own in keys(), values() and the mail group.
const QString kStarttls = QStringLiteral("mail_starttls");

// Any channel that is neither desktop nor webhook gets the mail caption.
QString caption_of(const QString& channel)
{
    if (channel == notice_channel::desktop)
        return QStringLiteral("桌面");
    if (channel == notice_channel::webhook)
        return QStringLiteral("Webhook");
    return QStringLiteral("邮件");
}

} // namespace

// Every key the window edits: the general fields, then webhook, then mail, then STARTTLS last.
QStringList PreferencesWindow::keys()
{
    QStringList out;
    for (const Field& f : kGeneral)
        out << QLatin1String(f.key);
    for (const Field& f : kWebhook)
        out << QLatin1String(f.key);
    for (const Field& f : kMail)
        out << QLatin1String(f.key);
    out << kStarttls;
    return out;
}

PreferencesWindow::PreferencesWindow(const QString& ini_path, QWidget* parent)
    : QDialog(parent),
      ini_path_(ini_path),
      starttls_(new QCheckBox(QStringLiteral("要求 STARTTLS 加密（不在明文中发送密码）"))),
      test_button_(new QPushButton(QStringLiteral("发送测试通知"))),
      test_result_(new QLabel),
      save_result_(new QLabel)
{
    setObjectName(QStringLiteral("preferences_window"));
    setWindowTitle(QStringLiteral("首选项"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Read only here: the fields show the file as it was when the window opened.
    const AppSettings settings = AppSettings::load(ini_path_);

    // Takes any of the three tables; edits_ and errors_ end up with the same keys, which
    // check_fields() relies on.
    auto group = [&](const QString& title, const auto& fields) {
        auto* box = new QGroupBox(title);
        auto* form = new QFormLayout(box);
        for (const Field& f : fields) {
            const QString key = QLatin1String(f.key);
            auto* edit = new QLineEdit(settings.value(key));
            edit->setObjectName(key + QStringLiteral("_edit"));
            edit->setPlaceholderText(QString::fromUtf8(f.hint));
            edit->setMinimumWidth(260);
            if (key == QLatin1String("mail_password"))
                edit->setEchoMode(QLineEdit::Password);
            auto* error = new QLabel;
            error->setObjectName(key + QStringLiteral("_error"));
            error->setStyleSheet(QStringLiteral("color: #C00000;"));
            error->setWordWrap(true);
            // Stays hidden until check_fields() finds a problem for this key.
            error->hide();
            auto* row = new QWidget;
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(edit);
            line->addWidget(error, 1);
            form->addRow(QString::fromUtf8(f.caption), row);
            edits_.insert(key, edit);
            errors_.insert(key, error);
        }
        return box;
    };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group(QStringLiteral("常规"), kGeneral));
    layout->addWidget(group(QStringLiteral("Webhook 通知（可推送到手机）"), kWebhook));
    QGroupBox* mail = group(QStringLiteral("邮件通知"), kMail);
    starttls_->setObjectName(kStarttls + QStringLiteral("_box"));
    // Checked unless the stored value, trimmed, is exactly "0": an empty or missing value gives a
    // checked box, " 0 " an unchecked one.
    starttls_->setChecked(settings.value(kStarttls).trimmed() != QLatin1String("0"));
    // The cast holds because group() gave the box a QFormLayout.
    static_cast<QFormLayout*>(mail->layout())->addRow(QString(), starttls_);
    layout->addWidget(mail);

    test_button_->setObjectName(QStringLiteral("test_notice_button"));
    test_result_->setObjectName(QStringLiteral("test_result"));
    test_result_->setWordWrap(true);
    save_result_->setObjectName(QStringLiteral("save_result"));
    save_result_->setWordWrap(true);
    auto* test_row = new QHBoxLayout;
    test_row->addWidget(test_button_);
    test_row->addWidget(test_result_, 1);
    layout->addLayout(test_row);
    layout->addWidget(save_result_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close);
    buttons->setObjectName(QStringLiteral("buttons"));
    layout->addWidget(buttons);

    connect(test_button_, &QPushButton::clicked, this, guarded_slot([this] { send_test_notice(); }));
    save_button_ = buttons->button(QDialogButtonBox::Save);
    connect(save_button_, &QPushButton::clicked, this, guarded_slot([this] { save(); }));
    // Close rejects the dialog, and WA_DeleteOnClose then deletes it.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

PreferencesWindow::~PreferencesWindow()
{
    // Waits for a keyring save still running, so closing can block until the keyring answers.
    if (keyring_thread_.joinable())
        keyring_thread_.join();
}

QMap<QString, QString> PreferencesWindow::values() const
{
    QMap<QString, QString> out;
    // Values are trimmed; STARTTLS is written as "1" or "0".
    for (auto it = edits_.begin(); it != edits_.end(); ++it)
        out.insert(it.key(), it.value()->text().trimmed());
    out.insert(kStarttls, starttls_->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    return out;
}

// Goes through every error label instead of stopping at the first problem, so all the red texts
// show at once; true only when no key has a problem.
bool PreferencesWindow::check_fields()
{
    bool ok = true;
    const QMap<QString, QString> now = values();
    for (auto it = errors_.begin(); it != errors_.end(); ++it) {
        const QString problem = setting_problem(it.key(), now.value(it.key()));
        it.value()->setText(problem);
        it.value()->setVisible(!problem.isEmpty());
        ok = ok && problem.isEmpty();
    }
    return ok;
}

void PreferencesWindow::save()
{
    if (!check_fields()) {
        save_result_->setText(QStringLiteral("有设置不能使用，未保存：请按红字修改。"));
        return;
    }
    const QMap<QString, QString> shown = values();
    const QString password = shown.value(QStringLiteral("mail_password"));
    // No new password: nothing goes to the keyring, and write_settings() sees no keyring problem.
    if (password.isEmpty()) {
        write_settings(shown, QString());
        return;
    }
    // A new mail password goes to the keyring, which may ask the user to unlock it: on a
    // thread of its own, with the window answering meanwhile.
    save_button_->setEnabled(false);
    save_result_->setText(QStringLiteral("正在把邮件密码存入钥匙环…"));
    // An earlier thread may still be running up to its queued call; a std::thread that can still
    // be joined must not be assigned over, so it is joined first.
    if (keyring_thread_.joinable())
        keyring_thread_.join();
    keyring_thread_ = std::thread([this, shown, password] {
        const QString problem = keep_mail_password(password);
        // Queued to this window: dropped if it has gone meanwhile (its destructor joins first).
        QMetaObject::invokeMethod(
            this, [this, shown, problem] { guarded([&] { write_settings(shown, problem); }); }, Qt::QueuedConnection);
    });
}

// Re-enables Save on every path. With a password and no keyring problem, the file gets an empty
// password; if the keyring failed, the typed password is written to the file.
void PreferencesWindow::write_settings(QMap<QString, QString> shown, const QString& keyring_problem)
{
    save_button_->setEnabled(true);
    const bool password_in_keyring = !shown.value(QStringLiteral("mail_password")).isEmpty() && keyring_problem.isEmpty();
    if (password_in_keyring)
        shown.insert(QStringLiteral("mail_password"), QString());
    try {
        // On FileWriteError nothing further happens: no clearing and no saved signal.
        write_ini_values(ini_path_, shown);
    } catch (const FileWriteError& e) {
        // The file stays as it was; say where and why.
        save_result_->setText(QStringLiteral("无法保存 %1：%2").arg(e.path(), e.reason()));
        return;
    }
    QString said = QStringLiteral("已保存到 %1，设置已生效。").arg(ini_path_);
    if (password_in_keyring) {
        // Cleared so that a later save with no new password does not send it to the keyring again.
        edits_.value(QStringLiteral("mail_password"))->clear();
        said += QStringLiteral("邮件密码已存入钥匙环，不写在文件里。");
    } else if (!keyring_problem.isEmpty()) {
        said += QStringLiteral("%1；邮件密码只好写在该文件中。").arg(keyring_problem);
    }
    save_result_->setText(said);
    // Emitted only after the file was written.
    emit saved();
}

void PreferencesWindow::send_test_notice()
{
    if (!check_fields()) {
        test_result_->setText(QStringLiteral("有设置不能使用：请按红字修改后再试。"));
        return;
    }
    // The file's settings overlaid with the current fields, so unsaved edits are what gets tested.
    AppSettings settings = AppSettings::load(ini_path_);
    const QMap<QString, QString> now = values();
    for (auto it = now.begin(); it != now.end(); ++it)
        settings.set(it.key(), it.value());
    const NoticeChannels channels = notice_channels(settings);

    PriceNotice notice;
    notice.summary = QStringLiteral("禾禾比价软件：测试通知");
    notice.body = QStringLiteral("收到这条通知，说明通知设置可用。");
    notice.product_name = QStringLiteral("测试通知");

    // Each listed channel starts as "sending"; show_test_results() keeps the button disabled while
    // any channel still shows that.
    test_results_.clear();
    for (const QString& channel : channels.names())
        test_results_.insert(channel, QStringLiteral("发送中…"));
    show_test_results();
    test_button_->setEnabled(false);

    // A sender of this test's own: it is made with the fields as they stand now.
    sender_.reset();
    // Webhook and mail go through a sender only when the list has more than one name; the desktop
    // notice below is sent either way.
    if (channels.names().size() > 1) {
        sender_ = std::make_unique<ChannelSender>(channels, RetryPolicy{2, std::chrono::milliseconds(1000)});
        connect(sender_.get(), &ChannelSender::sent, this,
                guarded_slot([this](const PriceNotice&, const QString& channel, const SendResult& result) {
                    on_channel_result(channel, result);
                }));
        for (const QString& channel : {notice_channel::webhook, notice_channel::mail})
            if (channels.names().contains(channel))
                sender_->send(notice, channel, system_clock().now_ms());
    }
    // Made on the first test and reused by later ones.
    if (!notifier_)
        notifier_ = new DesktopNotifier(QDBusConnection::sessionBus(), this);
    // The callback always records a desktop result, whether or not desktop was in the channel
    // list.
    notifier_->show(notice, [this](bool shown) {
        SendResult r;
        r.ok = shown;
        if (!shown)
            r.error = QStringLiteral("没有桌面通知服务");
        on_channel_result(notice_channel::desktop, r);
    });
}

void PreferencesWindow::on_channel_result(const QString& channel, const SendResult& result)
{
    // Overwrites the channel's "sending" entry with success or with the failure and its reason.
    test_results_.insert(channel, result.ok ? QStringLiteral("成功") : QStringLiteral("失败（%1）").arg(result.error));
    show_test_results();
}

void PreferencesWindow::show_test_results()
{
    QStringList parts;
    bool pending = false;
    // Fixed order: desktop, webhook, mail, skipping channels with no entry. For example, desktop
    // "成功" with webhook still "发送中…" keeps the button disabled until the webhook answers.
    for (const QString& channel : {notice_channel::desktop, notice_channel::webhook, notice_channel::mail}) {
        if (!test_results_.contains(channel))
            continue;
        parts << caption_of(channel) + QStringLiteral("：") + test_results_.value(channel);
        pending = pending || test_results_.value(channel) == QStringLiteral("发送中…");
    }
    test_result_->setText(parts.join(QStringLiteral("；")));
    test_button_->setEnabled(!pending);
}

} // namespace hh
