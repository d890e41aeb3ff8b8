#pragma once
// JPEG pictures made on the spot for tests and bench programs (libjpeg-turbo).
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace hh::testing {

// How much colour detail the picture keeps: halved in both directions (4:2:0, what
// cameras and shops send) or all of it (4:4:4, for tests that read colours back).
enum class ColourDetail { Halved, Full };

// Throws std::runtime_error when the picture cannot be encoded.
QByteArray make_jpeg(const QImage& image, int quality = 90, ColourDetail detail = ColourDetail::Halved);
// A picture of one colour.
QByteArray make_jpeg(int width, int height, QColor colour);

} // namespace hh::testing
