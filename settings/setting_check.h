#pragma once
// The check every reader of a numeric setting runs on its text: the settings file at
// start, and any window that lets the user change one. A value that is unreadable or out
// of its range is replaced by the default, and the message names the setting, the value
// and what is used instead, so no setting can switch networking or the watch off by
// accident (a time-out of 10000000000 seconds, a watch every -1 minutes).
#include <QString>
#include <QtGlobal>

#include <optional>

namespace hh {

struct SettingRange {
    qint64 min = 0;
    qint64 max = 0;
    qint64 fallback = 0;   // the default, within the range
    const char* unit = ""; // for the message: "秒", "字节", "分钟"
};

// The range of a numeric setting; nullopt for a key that holds text.
std::optional<SettingRange> setting_range(const QString& key);

struct CheckedSetting {
    qint64 value = 0;   // the text's value, or the default when it was refused
    QString problem;    // empty when the text was taken; else the message for the user
    bool ok() const { return problem.isEmpty(); }
};

// Whole decimal numbers only, blanks around them ignored. Must only be asked about a key
// setting_range() knows.
CheckedSetting check_setting(const QString& key, const QString& text);

} // namespace hh
