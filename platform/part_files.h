#pragma once
// Downloads are written under a temporary name ending in ".part" and renamed when whole;
// a program killed in between leaves the ".part" file behind for good.
#include "platform/clock.h"

#include <QString>
#include <QStringList>

#include <chrono>

namespace hh {

struct PartCleanup {
    int removed = 0;
    QStringList failed;   // the files that could not be removed
};

// Removes the files of folder (not its subfolders) whose names end in ".part" and that
// have not changed for at least min_age, so that a download under way in another run is
// left alone. A missing folder holds nothing to remove.
PartCleanup remove_stale_part_files(const QString& folder,
                                    std::chrono::seconds min_age = std::chrono::minutes(10),
                                    const Clock& clock = system_clock());

} // namespace hh
