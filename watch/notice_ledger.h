#pragma once
// The notices already sent (table tzjl of hhmd.dat): one row per favourite and price. The
// client and the watcher share it, so between them a drop is announced once, across runs.
#include "platform/clock.h"

#include <QString>

namespace hh {

class Database;

class NoticeLedger {
public:
    // Makes the table on first use. clock: when a notice was sent.
    explicit NoticeLedger(Database& db, const Clock& clock = system_clock());

    bool contains(const QString& favourite_id, qint64 fen) const;
    // Records a notice unless it is recorded already; true when this call recorded it.
    // Run it inside a WriteTransaction, so that looking and recording are one step for
    // every other program on the file.
    bool record(const QString& favourite_id, qint64 fen);
    // Forgets a notice the desktop did not show, so the next check tries it again.
    void release(const QString& favourite_id, qint64 fen);

private:
    Database& db_;
    const Clock& clock_;
};

} // namespace hh
