// The preferences window with real widgets: it shows hhbj.ini, refuses a bad value beside
// its field without writing anything, writes what it shows while keeping the user's
// comments and unknown keys, and sends a test notice through the webhook set in it.
#include "shell/about_window.h"
#include "shell/preferences_window.h"

#include "settings/app_settings.h"
#include "settings/mail_password.h"
#include "testing/loopback_server.h"
#include "testing/test_support.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>

using namespace hh;
using hh::testing::Gate;
using hh::testing::LoopbackServer;

namespace {

const QByteArray kIni = "# 我自己的说明\n"
                        "service_host = 10.1.2.3:8080\n"
                        "my_own_key=keep me\n"
                        "\n"
                        "; watch less often\n"
                        "watch_minutes=30\n";

QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool with_keyring()
{
    return !qEnvironmentVariableIsEmpty("HHBJ_KEYRING_HOME");
}

class Preferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A session bus that is not there: the test notice must never reach a real desktop.
        // Under scripts/with_keyring.sh the private bus with its keyring stays.
        if (!with_keyring())
            qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName("unix:path=" + dir.file("no-bus")));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kIni);
        f.close();
        owner = std::make_unique<PreferencesWindow>(path);
        window = owner.get();
        window->setAttribute(Qt::WA_DeleteOnClose, false);   // the test owns it
        window->show();
    }

    QLineEdit* edit(const char* key) { return window->findChild<QLineEdit*>(QString::fromLatin1(key) + "_edit"); }
    QLabel* error(const char* key) { return window->findChild<QLabel*>(QString::fromLatin1(key) + "_error"); }
    QLabel* label(const char* name) { return window->findChild<QLabel*>(QString::fromLatin1(name)); }
    void save()
    {
        QTest::mouseClick(window->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Save),
                          Qt::LeftButton);
    }
    void type(const char* key, const QString& text)
    {
        edit(key)->selectAll();
        if (text.isEmpty())
            edit(key)->clear();
        else
            QTest::keyClicks(edit(key), text);
    }

    hh::testing::TempWorkDir dir;
    QString path = dir.file("hhbj.ini");
    std::unique_ptr<PreferencesWindow> owner;
    PreferencesWindow* window = nullptr;
};

TEST_F(Preferences, ShowsTheFileRefusesBadValuesBesideThemAndWritesWhatItShows)
{
    ASSERT_TRUE(edit("service_host") && edit("watch_minutes") && edit("quiet_hours") && edit("webhook_url"));
    EXPECT_EQ(edit("service_host")->text(), "10.1.2.3:8080");
    EXPECT_EQ(edit("watch_minutes")->text(), "30");
    EXPECT_EQ(edit("quiet_hours")->text(), "");
    EXPECT_TRUE(window->findChild<QCheckBox*>("mail_starttls_box")->isChecked());

    type("watch_minutes", "half an hour");
    type("quiet_hours", "22-7");
    type("webhook_url", "ntfy.sh/topic");
    save();
    EXPECT_TRUE(error("watch_minutes")->isVisible());
    EXPECT_EQ(error("watch_minutes")->text(), QStringLiteral("请输入 0 到 10080 之间的整数。"));
    EXPECT_TRUE(error("quiet_hours")->isVisible());
    EXPECT_TRUE(error("webhook_url")->isVisible());
    EXPECT_FALSE(error("service_host")->isVisible());
    EXPECT_EQ(read_file(path), kIni);   // nothing written

    type("watch_minutes", "15");
    type("quiet_hours", "22:00-07:00");
    type("webhook_url", "https://ntfy.example/hh");
    type("mail_to", "a@example.org, b@example.org");
    save();
    EXPECT_FALSE(error("watch_minutes")->isVisible());
    EXPECT_TRUE(label("save_result")->text().startsWith(QStringLiteral("已保存")));
    const QByteArray written = read_file(path);
    EXPECT_TRUE(written.startsWith("# 我自己的说明\nservice_host=10.1.2.3:8080\nmy_own_key=keep me\n\n; watch less often\n"
                                   "watch_minutes=15\n"))
        << written.toStdString();
    const AppSettings s = AppSettings::load(path);
    EXPECT_EQ(s.watch_minutes(), 15);
    EXPECT_EQ(s.quiet_hours(), "22:00-07:00");
    EXPECT_EQ(s.value("webhook_url"), "https://ntfy.example/hh");
    EXPECT_EQ(s.value("mail_to"), "a@example.org, b@example.org");
    EXPECT_EQ(s.value("my_own_key"), "keep me");
    // Every shown key reads back as the window shows it.
    const QMap<QString, QString> shown = window->values();
    for (auto it = shown.begin(); it != shown.end(); ++it)
        EXPECT_EQ(s.value(it.key()), it.value()) << it.key().toStdString();
}

TEST_F(Preferences, TheTestNoticeGoesThroughEveryChannelSetUpAndSaysWhichWorked)
{
    std::atomic_int posts{0};
    LoopbackServer hook([&](httplib::Server& s, Gate&) {
        s.Post("/hook", [&](const httplib::Request&, httplib::Response& res) {
            ++posts;
            res.set_content("ok", "text/plain");
        });
    });
    type("webhook_url", hook.url("/hook"));
    auto* button = window->findChild<QPushButton*>("test_notice_button");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // The desktop has no notification service here; the webhook takes it.
    ASSERT_TRUE(hh::testing::wait_until([&] { return button->isEnabled(); }, 30000)) << label("test_result")->text().toStdString();
    const QString result = label("test_result")->text();
    EXPECT_TRUE(result.contains(QStringLiteral("Webhook：成功"))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("桌面："))) << result.toStdString();
    EXPECT_FALSE(result.contains(QStringLiteral("邮件"))) << result.toStdString();
    EXPECT_EQ(posts.load(), 1);
    EXPECT_EQ(read_file(path), kIni);   // a test sends, it does not save
}

// The mail password goes to the keyring where one answers, and hhbj.ini holds none; where
// none answers it stays in the file, and the window says so. Run with and without a keyring
// (shell_preferences_keyring_test runs this case under scripts/with_keyring.sh).
TEST_F(Preferences, AMailPasswordGoesToTheKeyringWhereOneAnswersElseToTheFileSayingWhy)
{
    type("mail_user", "me@example.org");
    edit("mail_password")->setText(QStringLiteral("s3cret 密码"));
    save();
    ASSERT_TRUE(hh::testing::wait_until([&] { return label("save_result")->text().startsWith(QStringLiteral("已保存")); }, 30000))
        << label("save_result")->text().toStdString();
    const QString said = label("save_result")->text();
    const AppSettings s = AppSettings::load(path);
    if (with_keyring()) {
        EXPECT_TRUE(said.contains(QStringLiteral("邮件密码已存入钥匙环"))) << said.toStdString();
        EXPECT_EQ(s.value("mail_password"), QString());
        EXPECT_FALSE(read_file(path).contains("s3cret"));
        EXPECT_EQ(edit("mail_password")->text(), QString());
        EXPECT_EQ(mail_password(QString()), QStringLiteral("s3cret 密码"));
        // An empty field keeps the kept password; one written by hand in the file wins.
        save();
        EXPECT_EQ(mail_password(QString()), QStringLiteral("s3cret 密码"));
        EXPECT_EQ(mail_password(QStringLiteral("by hand")), QStringLiteral("by hand"));
    } else {
        EXPECT_TRUE(said.contains(QStringLiteral("钥匙环不可用"))) << said.toStdString();
        EXPECT_EQ(s.value("mail_password"), QStringLiteral("s3cret 密码"));
        EXPECT_EQ(mail_password(QString()), QString());
    }
    EXPECT_EQ(s.value("mail_user"), "me@example.org");
    EXPECT_EQ(s.value("my_own_key"), "keep me");
}

TEST(AboutWindowPreferences, ItsButtonAsksForThePreferencesAndClosesTheAboutWindow)
{
    const auto about = std::make_unique<AboutWindow>(QStringLiteral("10"));
    about->setAttribute(Qt::WA_DeleteOnClose, false);   // the test owns it
    about->show();
    int asked = 0;
    QObject::connect(about.get(), &AboutWindow::preferences_requested, [&] { ++asked; });
    auto* button = about->findChild<QPushButton*>("preferences_button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("首选项…"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(about->isVisible());
}

} // namespace
