#include "store/word_history.h"

#include "store/database.h"
#include "store/statement_cache.h"
#include "store/word_table.h"

#include <algorithm>

namespace hh {

QString like_pattern_containing(const QString& text)
{
    QString pattern;
    pattern.reserve(text.size() + 2);
    pattern += QLatin1Char('%');
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return pattern;
}

QStringList suggested_words(Database& db, const QString& typed, int limit)
{
    // A word stored twice (the table has no unique key) is offered once, with its
    // counts added; a count left empty counts as 0, as it does when a search raises it.
    static const QString sql =
        QStringLiteral("select \"%1\" from \"%2\""
                       " where \"%1\" like ?1 escape '\\' and trim(\"%1\") <> ''"
                       " group by \"%1\""
                       " order by sum(coalesce(cast(\"%3\" as integer), 0)) desc, max(rowid) desc"
                       " limit ?2")
            .arg(word_table::word, word_table::name, word_table::count);
    QStringList words;
    auto statement = db.statements().single(sql);
    (*statement)->bind(1, like_pattern_containing(typed.trimmed()));
    (*statement)->bind(2, std::max(limit, 0));
    while ((*statement)->step())
        words << (*statement)->column(0).toString();
    return words;
}

void count_search(Database& db, const QString& word)
{
    namespace field = word_table;
    static const QString raise =
        QStringLiteral("update \"%1\" set \"%2\" = coalesce(nullif(\"%2\", ''), 0) + 1"
                       " where rowid = (select min(rowid) from \"%1\" where \"%3\" = ?)")
            .arg(field::name, field::count, field::word);
    static const QString add =
        QStringLiteral("insert into \"%1\" (\"%2\") select ? where not exists (select 1 from \"%1\" where \"%2\" = ?)")
            .arg(field::name, field::word);
    // A word already counted is raised; only a word no row holds is added.
    db.exec(raise, {word});
    db.exec(add, {word, word});
}

void clear_word_history(Database& db)
{
    db.exec(QStringLiteral("delete from \"%1\"").arg(word_table::name));
}

} // namespace hh
