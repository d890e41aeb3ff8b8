#pragma once
// Moments as the service keeps and shows them. Stores keep instants (UTC) so that the
// hour a clock repeats in autumn and the hour it skips in spring cannot reorder a
// history; pages show them as the local time of the process's zone, as they always did.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hh::service {

// "2026-11-01T05:50:00Z": an instant as both stores keep it. Text of this one shape
// orders as the instants do, so the stores sort and compare it as text.
std::string stored_time_text(std::int64_t utc_s);
// The instant such a text names; nullopt for text of another shape.
std::optional<std::int64_t> parse_stored_time(std::string_view text);

// "YYYY-MM-DD HH:MM:SS", the local time of utc_s in the process's zone.
std::string local_time_text(std::int64_t utc_s);

// The instant a local "YYYY-MM-DD HH:MM:SS" names in the process's zone. In an hour
// the clock repeats, the earlier of the two; in an hour it skips, the moment as far
// past the skip as the text is past its start. nullopt for text of another shape.
std::optional<std::int64_t> instant_of_local_text(std::string_view text);

// minute_of_day (local time) on the local calendar day `days_ago` days before the day
// that holds now_s: whole calendar days, however long DST makes them.
std::int64_t local_day_minute(std::int64_t now_s, int days_ago, int minute_of_day);

// Local texts a data folder of an earlier release kept for one thing (say one offer's
// history), in the order that release kept them, as instants: nullopt where a text has
// another shape (it is left as it was); each one never earlier than the one before,
// so the order the earlier release showed is kept even through a repeated hour.
std::vector<std::optional<std::int64_t>> instants_of_local_texts(const std::vector<std::string>& texts);

} // namespace hh::service
