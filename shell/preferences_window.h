#pragma once
// "首选项": the settings people change, in one window that writes hhbj.ini. Each field is
// checked with setting_problem() and refused with a message beside it; saving rewrites only
// the shown keys' lines (comments, unknown keys and the rest stay) and replaces the file
// atomically; a mail password goes to the keyring instead where one answers. "发送测试通知"
// sends one notice through every channel set up in the fields and says which worked; the
// webhook and mail go out on a thread of their own.
#include <QDialog>
#include <QHash>
#include <QMap>

#include <memory>
#include <thread>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace hh {

class ChannelSender;
class DesktopNotifier;
struct PriceNotice;
struct SendResult;

class PreferencesWindow : public QDialog {
    Q_OBJECT
public:
    explicit PreferencesWindow(const QString& ini_path, QWidget* parent = nullptr);
    ~PreferencesWindow() override;

    // The keys the window shows, in its order.
    static QStringList keys();
    // What the fields hold, by key.
    QMap<QString, QString> values() const;

signals:
    // hhbj.ini now holds what the window shows.
    void saved();

private:
    // True when every field could be taken; each refused one shows why beside it.
    bool check_fields();
    void save();
    // Writes the fields; a mail password the keyring took is left out of the file.
    void write_settings(QMap<QString, QString> shown, const QString& keyring_problem);
    void send_test_notice();
    void on_channel_result(const QString& channel, const SendResult& result);
    void show_test_results();

    QString ini_path_;
    QHash<QString, QLineEdit*> edits_;
    QHash<QString, QLabel*> errors_;
    QCheckBox* starttls_;
    QPushButton* test_button_;
    QLabel* test_result_;
    QLabel* save_result_;
    QPushButton* save_button_ = nullptr;
    std::thread keyring_thread_;              // keeping a new mail password in the keyring
    DesktopNotifier* notifier_ = nullptr;
    std::unique_ptr<ChannelSender> sender_;   // the last test's; replaced by the next
    QMap<QString, QString> test_results_;   // channel caption → what happened
};

} // namespace hh
