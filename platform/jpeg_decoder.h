#pragma once
// JPEG decoding with libjpeg-turbo. With a target size the decoder uses the library's
// scaled decoding: the smallest scale that still covers the target in both directions.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace hh {

// A null image when the bytes are no decodable JPEG. A picture cut off after its header
// still decodes, the missing part grey, as a browser shows it.
QImage decode_jpeg(const QByteArray& data, QSize target = {});
QImage decode_jpeg_file(const QString& path, QSize target = {});

// Whether the bytes are one whole JPEG: its segments run from the start marker to the end
// marker without a gap, and the picture decodes. An error page sent with status 200, half
// a picture or an empty answer is not; what follows the end marker does not matter. For
// the cache: only a whole picture is stored, and a stored one that is not is fetched again.
bool is_complete_jpeg(const QByteArray& data);
// The same for a file; false when it cannot be read.
bool is_complete_jpeg_file(const QString& path);

} // namespace hh
