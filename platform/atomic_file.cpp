#include "atomic_file.h"

#include <QSaveFile>

#include <stdexcept>

namespace hh {

void write_file_atomic(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Writing in place would let a reader see half a file; failing is better.
    file.setDirectWriteFallback(false);
    auto fail = [&](const QString& what) {
        throw std::runtime_error(
            QStringLiteral("%1 %2: %3").arg(what, path, file.errorString()).toStdString());
    };
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot create"));
    if (file.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write"));
    if (!file.commit())
        fail(QStringLiteral("cannot save"));
}

} // namespace hh
