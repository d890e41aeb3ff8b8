#pragma once
// A statement with the values bound into it, kept apart from its text.
#include <QString>
#include <QVariantList>

namespace hh {

struct BoundStatement {
    QString sql;
    QVariantList params;
};

} // namespace hh
