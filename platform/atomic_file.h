#pragma once
#include <QByteArray>
#include <QString>

namespace hh {

// Writes the bytes under a unique temporary name in the target's folder and then
// renames it: readers see the file complete or not at all, and two writers never mix.
// Throws std::runtime_error on failure.
void write_file_atomic(const QString& path, const QByteArray& bytes);

} // namespace hh
