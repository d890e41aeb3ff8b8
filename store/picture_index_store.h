#pragma once
// The one owner of table tpb, the picture index: a new word's products join it, and a word's
// products are read from it, through statements built from the table's field names, every
// value bound.
#include "store/result_row.h"

#include <QSet>
#include <QString>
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
    // The product codes indexed for the word (an empty one for a row without a code):
    // empty for a word never searched.
    QSet<QString> products_of(const QString& word) const;

private:
    Database& db_;
};

} // namespace hh
