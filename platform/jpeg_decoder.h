#pragma once
// JPEG decoding with libjpeg-turbo. With a target size the decoder uses the library's
// scaled decoding: the smallest scale that still covers the target in both directions.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace hh {

// A null image when the bytes are no decodable JPEG.
QImage decode_jpeg(const QByteArray& data, QSize target = {});
QImage decode_jpeg_file(const QString& path, QSize target = {});

} // namespace hh
