/*
 * Runs one select and copies every result row into plain values through the prepared statement's
 * bind, step and column; value_text then turns one such value into grid text.
 */
#include "store/rows.h"

#include "store/database.h"
#include "store/statement_cache.h"

namespace hh {

QVector<QVariantList> select_rows(Database& db, const QString& sql, const QVariantList& params)
{
    auto st = db.statements().single(sql);
    if (!st)
        throw StoreError("a select must be one statement: " + sql.toStdString());
    // A count that does not match is refused before binding, because a parameter left unbound
    // would run as NULL.
    if ((*st)->parameter_count() != params.size())
        throw StoreError(QString("%1 parameters given, the statement takes %2")
                             .arg(params.size())
                             .arg((*st)->parameter_count())
                             .toStdString());
    for (int i = 1; i <= params.size(); ++i)
        (*st)->bind(i, params[i - 1]);
    QVector<QVariantList> rows;
    const int columns = (*st)->column_count();
    while ((*st)->step()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << (*st)->column(c);
        rows << row;
    }
    return rows;
}

QString value_text(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits in 'g' form drop trailing zeros and binary noise, so 0.1+0.2,
        // held as 0.30000000000000004, shows as 0.3.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

} // namespace hh
