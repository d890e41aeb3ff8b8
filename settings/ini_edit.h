#pragma once
// Changing values in the text of hhbj.ini the way a careful hand would: each key's line
// is rewritten where it stands, comments, blank lines, unknown keys and their order stay
// as they were, and keys the file did not have yet are added at its end.
#include <QMap>
#include <QString>

namespace hh {

// The file's new text. A key given twice in the file has its last line changed (the one
// the reader takes) and the others left. Line ends follow the file's first one.
QString edited_ini(const QString& text, const QMap<QString, QString>& values);

// Reads the file (a missing one is empty), edits it and writes it atomically: a reader
// sees the old file or the new one, never a part. Throws FileWriteError.
void write_ini_values(const QString& path, const QMap<QString, QString>& values);

} // namespace hh
