#pragma once
// Bringing the times an earlier release kept up to date. Releases before schema
// version 3 wrote local wall-clock text ("YYYY-MM-DD HH:MM:SS" in the zone the service
// ran in); from version 3 on every stored time is an instant (stored_time_text). Both
// stores read the same columns, and change them the same way, through this.
#include <cstdint>
#include <string>
#include <vector>

namespace hh::service {

// One column of times in a table, with the key that finds its row, and the column
// whose rows form one ordered history (empty: each row stands alone).
struct TimeColumn {
    const char* table;
    const char* key;
    const char* column;
    const char* group;
};

inline constexpr TimeColumn kTimeColumns[] = {
    {"price_history", "id", "at", "bh"},
    {"favourites", "ufid", "stored_at", ""},
    {"accounts", "\"user\"", "created", ""},
    {"feedback", "id", "received", ""},
};

// The rows of one column, read in the order the earlier release showed them.
std::string select_local_times(const TimeColumn& column);

struct LocalTimeRow {
    std::string key;
    std::string group;
    std::string text;
};

struct StoredTime {
    std::string key;
    std::string text;
};

// The rows whose text becomes an instant, with that instant's text. Text of another
// shape is left as it was; within a group, no row moves before the one shown before it.
std::vector<StoredTime> stored_times_for(const std::vector<LocalTimeRow>& rows);

} // namespace hh::service
