#pragma once
// Table word: one row per distinct search word, counting how often it was searched.
#include <QLatin1String>

namespace hh::word_table {
inline constexpr QLatin1String name{"word"};
inline constexpr QLatin1String word{"word"};     // the search word, trimmed
inline constexpr QLatin1String count{"count"};   // searches of the word; empty counts as 0
} // namespace hh::word_table
