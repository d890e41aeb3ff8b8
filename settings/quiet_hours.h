#pragma once
// Quiet hours: no notices between two local times. The settings reader checks the text of
// hhbj.ini's quiet_hours with it, and the watch decides with it.
#include <QString>
#include <QTimeZone>

#include <optional>

namespace hh {

// Equal times mean none are quiet. A span whose start is later than its end runs across
// midnight: 22:00 to 07:00.
struct QuietHours {
    int start_minute = 0;   // minutes after local midnight
    int end_minute = 0;

    bool enabled() const { return start_minute != end_minute; }
    bool contains(qint64 at_ms, const QTimeZone& zone) const;
};

// "22:00-07:00" (blanks allowed, one- or two-digit hours); an empty text gives no quiet
// hours. nullopt for anything else, so a reader can name the bad value.
std::optional<QuietHours> parse_quiet_hours(const QString& text);
QString quiet_hours_text(const QuietHours& hours);   // "22:00-07:00", empty when disabled

} // namespace hh
