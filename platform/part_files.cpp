/*
 * Removes leftover ".part" files of one folder that are older than a cutoff, counting the removals
 * and listing the failures.
 */
#include "part_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace hh {

PartCleanup remove_stale_part_files(const QString& folder, std::chrono::seconds min_age, const Clock& clock)
{
    PartCleanup result;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return result;
    // With min_age at ten minutes, a file modified after now minus 600000 ms is skipped as
    // possibly still in use.
    const qint64 before_ms = clock.now_ms() - qint64(min_age.count()) * 1000;
    // Symbolic links are not listed.
    const QFileInfoList parts = dir.entryInfoList({QStringLiteral("*.part")},
                                                  QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& part : parts) {
        if (part.lastModified().toMSecsSinceEpoch() > before_ms)
            continue;
        if (QFile::remove(part.filePath()))
            ++result.removed;
        else
            result.failed << part.filePath();
    }
    return result;
}

} // namespace hh
