#pragma once
// The one owner of table scnr, the favourites or price-drop list last fetched: a list read
// in full replaces the one before in one transaction, the grid reads it back as typed rows
// in the order it shows them, and a favourite the service deleted leaves it. Every
// statement is built from the table's field names, every value bound.
#include "store/favourite_row.h"

#include <QVector>

namespace hh {

class Database;

class FavouritesStore {
public:
    explicit FavouritesStore(Database& db) : db_(db) {}

    // Empties the table and stores the rows in page order, each fetched on fetch_day (days
    // since 30 December 1899), all or none: inside the caller's write transaction, or in
    // one of its own. An empty text is stored as NULL.
    void replace(const QVector<FavouriteRow>& rows, qint64 fetch_day);

    // The stored list as the grid shows it: by the time each became a favourite, equal
    // times as stored.
    QVector<FavouriteRow> rows() const;

    // Removes the first favourite of that id in that order; false when none has it.
    bool remove(const QString& favourite_id);

private:
    Database& db_;
};

// What every stored favourite holds in the delete and comparison columns.
inline QString delete_favourite_text() { return QStringLiteral("删除收藏"); }
inline QString comparison_invitation() { return QStringLiteral("精准比价"); }

} // namespace hh
