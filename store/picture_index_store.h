#pragma once
// The one writer of table tpb: a new word's products join the picture index, through a
// statement built from the table's field names, every value bound.
#include "store/result_row.h"

#include <QVector>

namespace hh {

class Database;

class PictureIndexStore {
public:
    explicit PictureIndexStore(Database& db) : db_(db) {}

    // Adds a row of the word for each offer, in order: its product code (NULL when it has
    // none) and its offer number as decimal text. Inside the caller's write transaction,
    // or in one of its own.
    void add(const QString& word, const QVector<ResultRow>& rows);

private:
    Database& db_;
};

} // namespace hh
