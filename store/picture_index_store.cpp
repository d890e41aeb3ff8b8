#include "picture_index_store.h"

#include "store/database.h"
#include "store/picture_index_table.h"
#include "store/transaction.h"

#include <QVariant>

namespace hh {

void PictureIndexStore::add(const QString& word, const QVector<ResultRow>& rows)
{
    namespace field = picture_index_table;
    static const QString insert = QStringLiteral("insert into %1 (\"%2\", \"%3\", \"%4\") values (?, ?, ?)")
                                      .arg(field::name, field::word, field::product_code, field::offer_number);
    WriteTransaction transaction(db_);
    for (const ResultRow& row : rows)
        db_.exec(insert, {word, row.product_code.isEmpty() ? QVariant() : QVariant(row.product_code),
                          QString::number(row.offer_number)});
    transaction.commit();
}

} // namespace hh
