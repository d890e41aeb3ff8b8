#include "atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hh {

FileWriteError::FileWriteError(const QString& what, const QString& path, const QString& reason)
    : std::runtime_error(QStringLiteral("%1 %2: %3").arg(what, path, reason).toStdString()),
      path_(path), reason_(reason)
{
}

namespace {

[[noreturn]] void fail(const QString& what, const QString& path, const QString& why)
{
    throw FileWriteError(what, path, why);
}

// Removes the temporary copy unless it was renamed into place.
class TempCopy {
public:
    explicit TempCopy(const QString& target)
    {
        // A name of its own per writer, next to the target so that the rename stays on
        // one file system; NewOnly refuses a name another writer holds.
        for (int attempt = 0; attempt < 16; ++attempt) {
            const quint64 tag = QRandomGenerator::global()->generate64();
            file_.setFileName(target + QStringLiteral(".%1.part").arg(tag, 16, 16, QLatin1Char('0')));
            // Readable by the user alone whatever the umask (pictures, exports): they
            // tell what the user searched for.
            if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                return;
            if (!QFileInfo::exists(file_.fileName()))
                break;
        }
        fail(QStringLiteral("cannot create"), target, file_.errorString());
    }
    ~TempCopy()
    {
        if (!renamed_) {
            file_.close();
            QFile::remove(file_.fileName());
        }
    }
    TempCopy(const TempCopy&) = delete;
    TempCopy& operator=(const TempCopy&) = delete;

    QFile& file() { return file_; }
    void mark_renamed() { renamed_ = true; }

private:
    QFile file_;
    bool renamed_ = false;
};

} // namespace

// Cache files are written without a sync: after a power loss one may come back empty
// and is fetched again, while syncing cost a few milliseconds per picture. Readers
// still see a file complete or not at all, and two writers never mix their bytes.
void write_file_atomic(const QString& path, const QByteArray& bytes)
{
    TempCopy temp(path);
    QFile& file = temp.file();
    if (file.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write"), path, file.errorString());
    // A file being replaced keeps its permissions, as it did with an in-place save.
    if (const QFile::Permissions kept = QFile::permissions(path))
        file.setPermissions(kept);
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("cannot write"), path, file.errorString());
    // rename() replaces an existing target in one step, which QFile::rename does not.
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        fail(QStringLiteral("cannot save"), path, QString::fromLocal8Bit(std::strerror(errno)));
    temp.mark_renamed();
}

} // namespace hh
