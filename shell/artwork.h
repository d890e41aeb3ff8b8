#pragma once
// The client's own pictures, drawn in code: tool-bar pictures (32 x 32, numbered as in
// the picture list), the eight merchant logos (80 x 33) and the about picture (468 x 294).
#include <QPixmap>
#include <QString>

namespace hh::artwork {

QPixmap tool_picture(int number);
// index 1..8: the logos in the start page's order, Taobao first.
QPixmap merchant_logo(int index);
QPixmap about_picture(const QString& version_caption);

} // namespace hh::artwork
