/*
 * Appends a word's offers to table tpb and reads back the set of product codes indexed for a word,
 * with every value bound.
 */
#include "picture_index_store.h"

#include "store/database.h"
#include "store/picture_index_table.h"
#include "store/rows.h"
#include "store/transaction.h"

#include <QVariant>

namespace hh {

void PictureIndexStore::add(const QString& word, const QVector<ResultRow>& rows)
{
    namespace field = picture_index_table;
    // Three values per offer: the word, the code or NULL, and the offer number as decimal text, so
    // offer 42 is stored as "42".
    static const QString insert = QStringLiteral("insert into %1 (\"%2\", \"%3\", \"%4\") values (?, ?, ?)")
                                      .arg(field::name, field::word, field::product_code, field::offer_number);
    WriteTransaction transaction(db_);
    for (const ResultRow& row : rows)
        db_.exec(insert, {word, row.product_code.isEmpty() ? QVariant() : QVariant(row.product_code),
                          QString::number(row.offer_number)});
    transaction.commit();
}

QSet<QString> PictureIndexStore::products_of(const QString& word) const
{
    namespace field = picture_index_table;
    static const QString select =
        QStringLiteral("select \"%1\" from %2 where \"%3\"=?").arg(field::product_code, field::name, field::word);
    QSet<QString> products;
    // A set keeps one entry per code, so two offers of one product give one code.
    for (const QVariantList& row : select_rows(db_, select, {word}))
        products.insert(value_text(row[0]));
    return products;
}

} // namespace hh
