/*
 * Builds the query that reads one time column, and turns the rows it returns into the instant text
 * that replaces each readable local time. Rows come sorted by group, so stored_times_for can take
 * each run of equal groups as one history and convert its texts together.
 */
#include "service/time_upgrade.h"

#include "service/instant.h"

namespace hh::service {

std::string select_local_times(const TimeColumn& column)
{
    // An empty group selects '' in its place, so every row falls into one run, ordered by time and
    // then by key.
    if (!*column.group)
        return std::string("SELECT ") + column.key + ", '', " + column.column + " FROM " + column.table +
               " ORDER BY " + column.column + ", " + column.key;
    return std::string("SELECT ") + column.key + ", " + column.group + ", " + column.column + " FROM " +
           column.table + " ORDER BY " + column.group + ", " + column.column + ", " + column.key;
}

std::vector<StoredTime> stored_times_for(const std::vector<LocalTimeRow>& rows)
{
    std::vector<StoredTime> changed;
    for (size_t first = 0; first < rows.size();) {
        size_t end = first;
        std::vector<std::string> texts;
        while (end < rows.size() && rows[end].group == rows[first].group)
            texts.push_back(rows[end++].text);
        // Entries are matched to rows by position, so entry i belongs to rows[first + i]; an empty
        // entry leaves that row out of the result, unchanged.
        const auto instants = instants_of_local_texts(texts);
        for (size_t i = 0; i < instants.size(); ++i)
            if (instants[i])
                changed.push_back({rows[first + i].key, stored_time_text(*instants[i])});
        first = end;
    }
    return changed;
}

} // namespace hh::service
