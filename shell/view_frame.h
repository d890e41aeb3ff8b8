#pragma once
// How the window's views make their controls: panels that fill their background, controls
// placed at their designed spot, and the 宋体 face the designed look uses.
#include <QFont>
#include <QFrame>

namespace hh::view_frame {

inline QFont song(int pixels)
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(pixels);
    return f;
}

inline QFrame* panel(QWidget* parent, const char* name)
{
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    p->setAutoFillBackground(true);
    return p;
}

// At (x, y) in its natural size, or at the given geometry.
template <typename W>
W* placed(QWidget* parent, const char* name, int x, int y, int w = -1, int h = -1)
{
    auto* widget = new W(parent);
    widget->setObjectName(name);
    if (w < 0)
        widget->move(x, y);
    else
        widget->setGeometry(x, y, w, h);
    return widget;
}

} // namespace hh::view_frame
