#pragma once
// Moving hhmd.dat from a password to a kept key, safely: a crash or a kill at any moment
// leaves a file that opens with the old password or with the new key, never one that
// opens with neither.
//
// The old file is never changed in place. Its content is written, under the new key, to a
// second file beside it; that file is synced and then renamed over the old one, which is
// atomic on the same file system. Until the rename the old file is whole (a killed copy
// leaves only the second file, which the next attempt removes); after it the new one is.
#include <QByteArray>
#include <QString>

namespace hh {

// The name the copy has until it replaces the file.
QString rekey_copy_path(const QString& path);

// Rekeys the file at path, which opens with password, to the kept key's 64 hex digits.
// An empty result means done; otherwise it says why not, and the file is as it was. A
// file another program has open is left for a later attempt.
QString rekey_file(const QString& path, const QString& password, const QByteArray& hex);

} // namespace hh
