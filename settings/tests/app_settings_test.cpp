/*
 * Checks the defaults AppSettings gives without a file, how a file's lines override them, and how
 * watch_minutes reads its text.
 */
#include "settings/app_settings.h"
#include "testing/test_support.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace hh;

TEST(AppSettings, DefaultsWithoutFileAndOverridesFromIt)
{
    hh::testing::TempWorkDir dir;
    // No file exists at this path yet, so every value is a default.
    const AppSettings none = AppSettings::load(dir.file("hhbj.ini"));
    // Stored files stay readable only while the default password stays what it was.
    EXPECT_EQ(none.db_password(), "tqzbmvej19871224");
    EXPECT_EQ(none.cipher_key(), "KPTmvaR6071HBQXNCC9Y807191gtrmhzzpqc561");
    EXPECT_EQ(none.fallback_key(), "Quill Drape");
    EXPECT_EQ(none.account_password(), "pldox");
    EXPECT_FALSE(none.is_set("account_password"));
    EXPECT_EQ(none.default_ver_token().size(), 8);

    QFile f(dir.file("hhbj.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file holds a comment, blanks around "=", a line with no "=", an empty value and a
    // non-numeric timeout, each read by the load below.
    f.write("# comment\nservice_host = 127.0.0.1:8080\nbrowser_command=/bin/echo\nno equals sign\n"
            "entry_tracker_yihaodian=\nconnect_timeout=abc\n");
    f.close();
    const AppSettings s = AppSettings::load(dir.file("hhbj.ini"));
    EXPECT_EQ(s.service_host(), "127.0.0.1:8080");   // blanks around "=" are not part of the value
    EXPECT_EQ(s.browser_command(), "/bin/echo");
    EXPECT_EQ(s.value("entry_tracker_yihaodian"), "");
    EXPECT_EQ(s.connect_timeout_s(), 10);            // not a number: the default
    EXPECT_EQ(s.db_password(), none.db_password());
    EXPECT_TRUE(s.is_set("service_host"));
    EXPECT_FALSE(s.is_set("db_password"));
    // A default-constructed object must agree with default_value for every listed key.
    for (const QString& key : AppSettings::keys())
        EXPECT_TRUE(AppSettings().value(key) == AppSettings::default_value(key)) << key.toStdString();
}

TEST(AppSettings, WatchMinutesTakesZeroAsOffAndUnreadableAsTheDefault)
{
    const struct {
        const char* text;
        long minutes;
    } cases[] = {{nullptr, 60}, {"0", 0}, {"15", 15}, {" 30 ", 30}, {"-5", 60}, {"abc", 60}, {"", 60}, {"1e9", 60},
                 {"1000000000", 60}};
    for (const auto& c : cases) {
        AppSettings s;
        if (c.text)
            s.set("watch_minutes", c.text);
        EXPECT_EQ(s.watch_minutes(), c.minutes) << (c.text ? c.text : "(default)");
    }
}
