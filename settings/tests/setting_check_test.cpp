/*
 * Checks the numeric setting checks. check_setting turns a key and its text into a value and a
 * problem message, falling back to the key's default when the text is not a plain decimal integer
 * or lies outside the key's range. AppSettings uses the same check for its numeric accessors and
 * collects each refusal once in problems().
 */
#include "settings/app_settings.h"
#include "settings/setting_check.h"

#include <gtest/gtest.h>

using namespace hh;

namespace {

// One check: the text given for key, the value check_setting must return and the exact message it
// must give.
struct CheckCase {
    const char* key;
    const char* text;
    qint64 value;
    const char* problem;   // empty: taken
};

TEST(SettingCheck, RefusedValuesGiveTheDefaultAndSayWhy)
{
    // Surrounding blanks are accepted, but a sign, an exponent, full-width digits or empty text
    // count as not an integer. Numbers too large for qint64 are still reported as out of range,
    // not as unreadable. Both bounds are inclusive: watch_minutes 0 and download_timeout 3600 are
    // taken.
    const CheckCase cases[] = {
        {"download_timeout", "120", 120, ""},
        {"download_timeout", " 3600 ", 3600, ""},
        {"download_timeout", "10000000000", 60,
         "设置 download_timeout 的值 10000000000 超出范围（1 到 3600 秒），已改用默认值 60 秒。"},
        {"download_timeout", "9223372036854775807", 60,
         "设置 download_timeout 的值 9223372036854775807 超出范围（1 到 3600 秒），已改用默认值 60 秒。"},
        {"download_timeout", "99999999999999999999999", 60,
         "设置 download_timeout 的值 99999999999999999999999 超出范围（1 到 3600 秒），已改用默认值 60 秒。"},
        {"download_timeout", "0", 60, "设置 download_timeout 的值 0 超出范围（1 到 3600 秒），已改用默认值 60 秒。"},
        {"connect_timeout", "abc", 10, "设置 connect_timeout 的值“abc”不是整数，已改用默认值 10 秒。"},
        {"stall_timeout", "", 20, "设置 stall_timeout 的值“”不是整数，已改用默认值 20 秒。"},
        {"watch_minutes", "0", 0, ""},
        {"watch_minutes", "-1", 60, "设置 watch_minutes 的值 -1 超出范围（0 到 10080 分钟），已改用默认值 60 分钟。"},
        {"watch_minutes", "1e9", 60, "设置 watch_minutes 的值“1e9”不是整数，已改用默认值 60 分钟。"},
        {"watch_minutes", "1000000000", 60,
         "设置 watch_minutes 的值 1000000000 超出范围（0 到 10080 分钟），已改用默认值 60 分钟。"},
        {"watch_minutes", "+5", 60, "设置 watch_minutes 的值“+5”不是整数，已改用默认值 60 分钟。"},
        {"watch_minutes", "１５", 60, "设置 watch_minutes 的值“１５”不是整数，已改用默认值 60 分钟。"},
        {"page_max_bytes", "1", 5242880,
         "设置 page_max_bytes 的值 1 超出范围（65536 到 67108864 字节），已改用默认值 5242880 字节。"},
        {"picture_max_bytes", "1048576", 1048576, ""},
    };
    for (const CheckCase& c : cases) {
        // The texts hold Chinese and full-width characters, so they are read as UTF-8; the keys
        // are plain ASCII.
        const CheckedSetting checked = check_setting(QString::fromLatin1(c.key), QString::fromUtf8(c.text));
        EXPECT_EQ(checked.value, c.value) << c.key << "=" << c.text;
        EXPECT_EQ(checked.problem, QString::fromUtf8(c.problem)) << c.key << "=" << c.text;
    }
}

TEST(SettingCheck, EveryNumericKeyHasADefaultInsideItsRange)
{
    int numeric = 0;
    for (const QString& key : AppSettings::keys()) {
        const auto range = setting_range(key);
        // A key without a range is not numeric and has nothing to check.
        if (!range)
            continue;
        ++numeric;
        EXPECT_LE(range->min, range->fallback) << key.toStdString();
        EXPECT_LE(range->fallback, range->max) << key.toStdString();
        // The default text must itself pass the check, and a fresh AppSettings must report the
        // fallback as the value.
        EXPECT_TRUE(check_setting(key, AppSettings::default_value(key)).ok()) << key.toStdString();
        EXPECT_EQ(AppSettings().number(key), range->fallback) << key.toStdString();
    }
    // Keeps the loop from passing vacuously when setting_range finds no keys.
    EXPECT_GE(numeric, 6);
}

TEST(SettingCheck, TheSettingsNameEachRefusedValueOnce)
{
    AppSettings s;
    // download_timeout and watch_minutes are refused, connect_timeout 30 lies in range, and
    // service_host is not checked as a number. Exactly two problems are therefore expected, one
    // per refused key, even after its accessor has been read.
    s.set("download_timeout", "10000000000");
    s.set("watch_minutes", "-1");
    s.set("connect_timeout", "30");
    s.set("service_host", "abc");
    EXPECT_EQ(s.download_timeout_s(), 60);
    EXPECT_EQ(s.watch_minutes(), 60);
    EXPECT_EQ(s.connect_timeout_s(), 30);
    const QStringList problems = s.problems();
    ASSERT_EQ(problems.size(), 2) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].startsWith("设置 download_timeout ")) << problems[0].toStdString();
    EXPECT_TRUE(problems[1].startsWith("设置 watch_minutes ")) << problems[1].toStdString();
    // A new AppSettings starts with no problems, so refusals belong to the instance that saw them.
    EXPECT_TRUE(AppSettings().problems().isEmpty());
}

} // namespace
