#include "temp_path.h"

#include <QDir>

namespace hh {

namespace {

QString with_separator(const QString& path)
{
    QString clean = QDir::cleanPath(path);
    if (!clean.endsWith(u'/'))
        clean += u'/';
    return clean;
}

} // namespace

QString get_temp_path()
{
    // The picture cache lives under this folder and is trusted when read back, so a
    // folder every user can write into (the shared /tmp) is never chosen.
    const QString tmpdir = qEnvironmentVariable("TMPDIR");
    if (!tmpdir.isEmpty() && QDir::cleanPath(tmpdir) != QLatin1String("/tmp"))
        return with_separator(tmpdir);

    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty() || !QDir::isAbsolutePath(home))
            return {};
        cache = home + QLatin1String("/.cache");
    }
    if (!QDir().mkpath(cache))
        return {};
    return with_separator(cache);
}

} // namespace hh
