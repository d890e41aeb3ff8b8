#pragma once
// What a table holds now, read at once by field name: how tests look at what the store
// wrote. Parameters are bound.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace hh {
class Database;
}

namespace hh::testing {

class StoredRows {
public:
    // Every row of one select; throws StoreError as the engine fails.
    StoredRows(Database& db, const QString& sql, const QVariantList& params = {});

    int record_count() const { return int(rows_.size()); }
    QStringList field_names() const { return fields_; }
    // A field of a row as stored; throws for a field or row the select does not have.
    QVariant value_at(int row, const QString& field) const;
    // The same as the grids show it: NULL as empty text.
    QString text_at(int row, const QString& field) const;
    // Every row's field as text, in the select's order.
    QStringList column(const QString& field) const;
    // The first row whose field reads as text; -1 when none does.
    int find(const QString& field, const QString& text) const;

private:
    int field_index(const QString& field) const;

    QStringList fields_;
    QVector<QVariantList> rows_;
};

} // namespace hh::testing
