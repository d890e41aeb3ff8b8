#pragma once
// The alert rules of favourites, kept in hhmd.dat (table txgz) beside their target prices.
// The table is made on first use, so a file from before rules opens as it always did; a
// favourite without a row has the default rule (every drop).
#include "watch/alert_rule.h"

#include <QHash>
#include <QString>

namespace hh {

class Database;

class AlertRules {
public:
    explicit AlertRules(Database& db);

    AlertRule get(const QString& favourite_id) const;
    // Only the favourites whose rule was set.
    QHash<QString, AlertRule> all() const;
    // A rule equal to the default is stored as no row at all.
    void set(const QString& favourite_id, const AlertRule& rule);
    void clear(const QString& favourite_id);

private:
    Database& db_;
};

// The availability a check last saw for each favourite (table kczt), and since when.
class StockStates {
public:
    explicit StockStates(Database& db);

    struct State {
        Availability availability = Availability::Unknown;
        qint64 since_ms = 0;
    };
    State get(const QString& favourite_id) const;
    // Keeps the first time a state was seen: the same state again changes nothing.
    void update(const QString& favourite_id, Availability availability, qint64 now_ms);

private:
    Database& db_;
};

} // namespace hh
