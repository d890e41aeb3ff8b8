#pragma once
// The words searched before (table word), offered back while a new word is typed.
#include <QString>
#include <QStringList>

namespace hh {

class Database;

inline constexpr int kWordSuggestionLimit = 10;

// Earlier search words holding the typed text anywhere (blanks at its ends dropped, as
// searched words are stored trimmed; ASCII letters match in either case; "%", "_" and
// "\" are matched as themselves), most searched first. Among words searched equally
// often the one first searched later comes first: table word keeps no time, so the
// order rows were added (rowid) stands for recency. Empty typed text matches every
// word. At most `limit` words, each once.
QStringList suggested_words(Database& db, const QString& typed, int limit = kWordSuggestionLimit);

// Counts one more search of the word: its first row's count goes up by one (an empty count
// counts as 0), or, for a word not searched before, a row of it is added with the count 0.
// The word is a bound value.
void count_search(Database& db, const QString& word);

// Forgets every searched word: empties table word. Nothing else is touched.
void clear_word_history(Database& db);

// A LIKE pattern, with "\" as its escape character, matching text that holds `text`
// anywhere.
QString like_pattern_containing(const QString& text);

} // namespace hh
