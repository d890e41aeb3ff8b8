#pragma once
// Whether a value may stand in hhbj.ini for its key: one function that the preferences
// window asks before it writes, so it refuses what the settings would not take.
#include <QString>

namespace hh {

// Empty when the value is fine for the key; otherwise a message for the user, in the
// window's words, naming what is wrong. Keys without a rule take any one-line value.
QString setting_problem(const QString& key, const QString& value);

} // namespace hh
