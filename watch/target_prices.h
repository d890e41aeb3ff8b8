#pragma once
// The target prices of favourites, kept in hhmd.dat (table mbjg) under the favourite's id.
// The table is made on first use, so a file from before targets opens as it always did.
#include <QHash>
#include <QString>
#include <optional>

namespace hh {

class Database;

class TargetPrices {
public:
    explicit TargetPrices(Database& db);

    std::optional<qint64> get(const QString& favourite_id) const;
    // Every target, for a grid that shows them beside its rows.
    QHash<QString, qint64> all() const;
    // fen must be positive: parse_target_price() is the way in from the user.
    void set(const QString& favourite_id, qint64 fen);
    void clear(const QString& favourite_id);

private:
    Database& db_;
};

} // namespace hh
