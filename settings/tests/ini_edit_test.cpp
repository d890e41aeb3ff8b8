// hhbj.ini as the preferences window writes it, and the checks it writes nothing without.
#include "settings/app_settings.h"
#include "settings/ini_edit.h"
#include "settings/setting_checks.h"
#include "testing/test_support.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace hh;

namespace {

// edited_ini rewrites only the lines of the keys it is given, as key=value without blanks. It
// keeps comments, unknown keys, blank lines, order and line ends.
TEST(IniEdit, ChangesValuesWhereTheyStandAndKeepsEverythingElse)
{
    struct Case {
        const char* name;
        const char* before;
        QMap<QString, QString> values;
        const char* after;
    };
    // With a key given twice, only the later line changes, the one the case name says the reader
    // takes. A key missing from the text, or present only behind "#", is appended as a new line,
    // and a last line without an end gets one first.
    const Case cases[] = {
        {"empty file", "", {{"watch_minutes", "30"}}, "watch_minutes=30\n"},
        {"comments, unknown keys and order kept",
         "# 我的设置\nservice_host = 10.0.0.1:80\n; old style comment\nmy_own_key=1\n\nwatch_minutes=60\n",
         {{"watch_minutes", "15"}, {"service_host", "127.0.0.1:18080"}},
         "# 我的设置\nservice_host=127.0.0.1:18080\n; old style comment\nmy_own_key=1\n\nwatch_minutes=15\n"},
        {"a new key goes last", "db_password=x", {{"quiet_hours", "22:00-07:00"}}, "db_password=x\nquiet_hours=22:00-07:00\n"},
        {"the line the reader takes is changed", "watch_minutes=5\nwatch_minutes=6\n", {{"watch_minutes", "7"}},
         "watch_minutes=5\nwatch_minutes=7\n"},
        {"Windows line ends kept", "a=1\r\nwatch_minutes=5\r\n", {{"watch_minutes", "7"}}, "a=1\r\nwatch_minutes=7\r\n"},
        {"a commented key is not a key", "#watch_minutes=5\n", {{"watch_minutes", "7"}},
         "#watch_minutes=5\nwatch_minutes=7\n"},
        {"an empty value", "webhook_url=http://x/\n", {{"webhook_url", ""}}, "webhook_url=\n"},
    };
    // Each result is compared as UTF-8 text, so the Chinese comment must come through unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(edited_ini(QString::fromUtf8(c.before), c.values), QString::fromUtf8(c.after)) << c.name;
}

// Goes through the file on disk: the values written must be what AppSettings::load then reads, and
// the existing lines must still open the file.
TEST(IniEdit, WritesTheFileSoTheReaderTakesTheNewValues)
{
    hh::testing::TempWorkDir dir;
    const QString path = dir.file("hhbj.ini");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A comment and a line with a blank inside its value, both of which must survive the
        // write.
        f.write("# keep me\nfallback_key=Quill Drape\n");
    }
    write_ini_values(path, {{"service_host", "192.168.1.2:8080"}, {"quiet_hours", "23:00-06:30"}});
    const AppSettings s = AppSettings::load(path);
    EXPECT_EQ(s.service_host(), "192.168.1.2:8080");
    EXPECT_EQ(s.quiet_hours(), "23:00-06:30");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("# keep me\nfallback_key=Quill Drape\n"));
}

// Each case says whether setting_problem should find nothing wrong with the value for that key.
TEST(SettingChecks, RefuseWhatTheSettingsWouldNotTake)
{
    struct Case {
        const char* key;
        const char* value;
        bool ok;
    };
    // A scheme and trailing slash on service_host pass, but ports 0 and 70000 do not. 10000000000
    // passes the digit check but not the download_timeout range, and picture_cache_mb 8 is below
    // its range. Two addresses for mail_from and a bare name in mail_to are refused. A line break
    // in browser_command is refused though that key has no rule, and an unknown key passes.
    const Case cases[] = {
        {"service_host", "127.0.0.1:18080", true},
        {"service_host", "svc.example", true},
        {"service_host", "", false},
        {"service_host", "http://svc.example", true},
        {"service_host", "svc.example:0", false},
        {"service_host", "svc.example:70000", false},
        {"service_host", "svc example", false},
        {"service_host", "https://svc.example:8443", true},
        {"service_host", "HTTP://svc.example/", true},
        {"service_host", "https://", false},
        {"download_timeout", "3600", true},
        {"download_timeout", "10000000000", false},
        {"picture_cache_mb", "512", true},
        {"picture_cache_mb", "8", false},
        {"watch_minutes", "0", true},
        {"watch_minutes", "60", true},
        {"watch_minutes", "-5", false},
        {"watch_minutes", "abc", false},
        {"watch_minutes", "20000", false},
        {"quiet_hours", "", true},
        {"quiet_hours", "22:00-07:00", true},
        {"quiet_hours", "22-07", false},
        {"webhook_url", "", true},
        {"webhook_url", "https://ntfy.sh/my-topic", true},
        {"webhook_url", "ftp://x.example/", false},
        {"webhook_url", "ntfy.sh/topic", false},
        {"mail_server", "smtp.example.org", true},
        {"mail_server", "smtp example", false},
        {"mail_port", "465", true},
        {"mail_port", "0", false},
        {"mail_starttls", "1", true},
        {"mail_starttls", "yes", false},
        {"mail_from", "me@example.org", true},
        {"mail_from", "a@b.c, d@e.f", false},
        {"mail_to", "a@example.org, b@example.org", true},
        {"mail_to", "a@example.org, nobody", false},
        {"browser_command", "firefox --new-window", true},
        {"browser_command", "firefox\nrm", false},
        {"my_own_key", "anything", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setting_problem(c.key, QString::fromUtf8(c.value)).isEmpty(), c.ok) << c.key << "=" << c.value;
    // The range message itself: watch_minutes is held to 0 through 10080.
    EXPECT_EQ(setting_problem("watch_minutes", "abc"), QStringLiteral("请输入 0 到 10080 之间的整数。"));
}

} // namespace
