#pragma once
#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace hh {

// A file that could not be written: what() reads "<what> <path>: <reason>", and the
// parts stay apart for a message of the caller's own.
class FileWriteError : public std::runtime_error {
public:
    FileWriteError(const QString& what, const QString& path, const QString& reason);
    const QString& path() const { return path_; }
    const QString& reason() const { return reason_; }

private:
    QString path_;
    QString reason_;
};

// Writes the bytes under a unique temporary name in the target's folder and then
// renames it: readers see the file complete or not at all, and two writers never mix.
// Throws FileWriteError on failure; a file already at the path is then left as it was.
void write_file_atomic(const QString& path, const QByteArray& bytes);

} // namespace hh
