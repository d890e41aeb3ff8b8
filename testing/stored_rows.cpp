/*
 * Runs one select when constructed and keeps its rows and column names, then answers lookups by
 * field name without touching the database again. Every accessor goes through field_index, so an
 * unknown field throws StoreError instead of returning an empty value.
 */
#include "stored_rows.h"

#include "store/database.h"
#include "store/rows.h"
#include "store/statement_cache.h"

namespace hh::testing {

StoredRows::StoredRows(Database& db, const QString& sql, const QVariantList& params)
{
    rows_ = select_rows(db, sql, params);
    // The names come from the statement the select just ran, still kept by the connection.
    auto st = db.statements().single(sql);
    // When the connection no longer holds the statement, fields_ stays empty and every lookup by
    // name throws.
    if (st)
        for (int c = 0; c < (*st)->column_count(); ++c)
            fields_ << (*st)->column_name(c);
}

int StoredRows::field_index(const QString& field) const
{
    // Names match ignoring case, so "Word" finds a column named "word"; of two equal names the
    // first wins.
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    throw StoreError("no such field: " + field.toStdString());
}

QVariant StoredRows::value_at(int row, const QString& field) const
{
    const int f = field_index(field);
    if (row < 0 || row >= rows_.size())
        throw StoreError(QString("row %1 is out of range (%2 rows)").arg(row).arg(rows_.size()).toStdString());
    return rows_[row][f];
}

QString StoredRows::text_at(int row, const QString& field) const
{
    return value_text(value_at(row, field));
}

QStringList StoredRows::column(const QString& field) const
{
    QStringList out;
    for (int r = 0; r < rows_.size(); ++r)
        out << text_at(r, field);
    return out;
}

int StoredRows::find(const QString& field, const QString& text) const
{
    for (int r = 0; r < rows_.size(); ++r)
        if (text_at(r, field) == text)
            return r;
    return -1;
}

} // namespace hh::testing
