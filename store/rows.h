#pragma once
// The rows of one select as plain values, for readers that need no cursor, grid or signal
// (and so no QObject). Parameters are bound, never spliced.
#include <QString>
#include <QVariantList>
#include <QVector>

namespace hh {

class Database;

// Every row of a text holding exactly one statement; a value is NULL, an integer, a
// double, a text or bytes as the engine holds it. Throws StoreError.
QVector<QVariantList> select_rows(Database& db, const QString& sql, const QVariantList& params = {});

// A value as the grids show it: NULL as empty text, a double without trailing zeros.
QString value_text(const QVariant& value);

} // namespace hh
