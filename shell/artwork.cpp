/*
 * Paints the program's pictures into pixmaps with QPainter, using no image files. tool_picture()
 * starts from a transparent 32 x 32 pixmap and dispatches on its number to one small drawing
 * helper, each working inside that 32-pixel square. merchant_logo() paints a coloured name plate
 * from a fixed table. about_picture() paints a gradient, a sheaf of stalks and the title and
 * caption texts.
 */
#include "artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace hh::artwork {
namespace {

QPixmap blank(int w, int h)
{
    // Filled transparent because a new QPixmap's contents are undefined; only the drawn shape
    // shows over the tool bar.
    QPixmap p(w, h);
    p.fill(Qt::transparent);
    return p;
}

void magnifier(QPainter& g)
{
    g.setPen(QPen(QColor(0x33, 0x6A, 0xBC), 3));
    g.drawEllipse(QRectF(5, 5, 16, 16));
    g.setPen(QPen(QColor(0x8B, 0x45, 0x13), 5, Qt::SolidLine, Qt::RoundCap));
    g.drawLine(QPointF(19, 19), QPointF(28, 28));
}

void star(QPainter& g, const QColor& colour)
{
    QPolygonF poly;
    // Ten points alternate between outer radius 14 and inner radius 6, stepping 36 degrees from
    // straight up around (16, 17): i = 0 gives (16, 3), the top tip, and i = 1 gives about (19.5,
    // 12.1), the notch to its right.
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 14 : 6;
        const double a = -M_PI / 2 + i * M_PI / 5;
        poly << QPointF(16 + r * std::cos(a), 17 + r * std::sin(a));
    }
    g.setPen(QPen(colour.darker(140), 1.5));
    g.setBrush(colour);
    g.drawPolygon(poly);
}

void down_arrow(QPainter& g)
{
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0x00, 0x80, 0x00));
    g.drawRect(QRectF(11, 3, 10, 14));
    // The shaft ends at y 17 and the head starts at y 16, so the two overlap by a pixel and join
    // into one arrow.
    g.drawPolygon(QPolygonF({QPointF(4, 16), QPointF(28, 16), QPointF(16, 29)}));
}

void globe(QPainter& g)
{
    g.setPen(QPen(QColor(0x1E, 0x6F, 0xB8), 2));
    g.setBrush(QColor(0xC8, 0xE4, 0xFA));
    g.drawEllipse(QRectF(3, 3, 26, 26));
    g.setBrush(Qt::NoBrush);
    // The narrower ellipse is a meridian inside the 26-pixel outline; the two lines cross at the
    // centre (16, 16).
    g.drawEllipse(QRectF(10, 3, 12, 26));
    g.drawLine(QPointF(3, 16), QPointF(29, 16));
    g.drawLine(QPointF(16, 3), QPointF(16, 29));
}

void house(QPainter& g)
{
    g.setPen(QPen(QColor(0x8B, 0x1A, 0x1A), 2));
    g.setBrush(QColor(0xE0, 0x4B, 0x3A));
    g.drawPolygon(QPolygonF({QPointF(3, 15), QPointF(16, 4), QPointF(29, 15)}));
    g.setBrush(QColor(0xF5, 0xDE, 0xB3));
    g.drawRect(QRectF(7, 15, 18, 13));
    g.setBrush(QColor(0x8B, 0x45, 0x13));
    g.drawRect(QRectF(14, 20, 5, 8));
}

void bubble(QPainter& g)
{
    g.setPen(QPen(QColor(0x33, 0x6A, 0xBC), 2));
    g.setBrush(QColor(0xFF, 0xF8, 0xDC));
    QPainterPath path;
    path.addRoundedRect(QRectF(3, 4, 26, 18), 6, 6);
    path.moveTo(9, 22);
    path.lineTo(7, 29);
    path.lineTo(15, 22);
    // simplified() merges the tail triangle with the rounded body, so the outline is drawn once
    // with no seam where they meet.
    g.drawPath(path.simplified());
    g.setPen(QPen(QColor(0x33, 0x6A, 0xBC), 2));
    for (int x : {10, 16, 22})
        g.drawPoint(QPointF(x, 13));
}

void info(QPainter& g)
{
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0x33, 0x6A, 0xBC));
    g.drawEllipse(QRectF(3, 3, 26, 26));
    g.setBrush(Qt::white);
    g.drawEllipse(QRectF(14, 7, 4, 4));
    g.drawRect(QRectF(14, 13, 4, 12));
}

void close_mark(QPainter& g)
{
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0xC8, 0x28, 0x28));
    g.drawRoundedRect(QRectF(3, 3, 26, 26), 5, 5);
    g.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    g.drawLine(QPointF(10, 10), QPointF(22, 22));
    g.drawLine(QPointF(22, 10), QPointF(10, 22));
}

} // namespace

QPixmap tool_picture(int number)
{
    QPixmap pix = blank(32, 32);
    QPainter g(&pix);
    g.setRenderHint(QPainter::Antialiasing);
    // A number with no drawing here gets a grey star rather than an empty picture.
    switch (number) {
    case 18: magnifier(g); break;
    case 11: star(g, QColor(0xFF, 0xC8, 0x1E)); break;
    case 14: down_arrow(g); break;
    case 13: globe(g); break;
    case 6: house(g); break;
    case 3: bubble(g); break;
    case 8: info(g); break;
    case 9: close_mark(g); break;
    default: star(g, Qt::gray); break;
    }
    return pix;
}

QPixmap merchant_logo(int index)
{
    struct Logo {
        const char* name;
        QRgb back;
        QRgb fore;
    };
    // Plain name plates in a colour of our choosing: no merchant's artwork.
    static const Logo logos[8] = {
        {"淘宝网", 0xFF7A1E, 0xFFFFFF}, {"天猫商城", 0xC40000, 0xFFFFFF}, {"京东商城", 0xE1251B, 0xFFFFFF},
        {"当当网", 0x2F8F46, 0xFFFFFF}, {"亚马逊", 0x232F3E, 0xFF9900}, {"凡客诚品", 0x1F4E9B, 0xFFFFFF},
        {"苏宁易购", 0xF5A300, 0x1A1A1A}, {"1号店", 0xD7162E, 0xFFFFFF},
    };
    // Any index outside 1..8 falls back to the first entry: index 0 or 9 gives the same plate as
    // 1, and index 3 gives logos[2].
    const Logo& l = logos[(index >= 1 && index <= 8) ? index - 1 : 0];
    QPixmap pix(80, 33);
    pix.fill(Qt::white);
    QPainter g(&pix);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(l.back).darker(120), 1));
    g.setBrush(QColor(l.back));
    // The 0.5 offset places the 1-pixel pen on whole pixels, so the antialiased border does not
    // blur across two.
    g.drawRoundedRect(QRectF(0.5, 0.5, 79, 32), 4, 4);
    QFont f(QStringLiteral("AR PL UMing CN"));
    f.setPixelSize(15);
    f.setBold(true);
    g.setFont(f);
    g.setPen(QColor(l.fore));
    g.drawText(QRect(0, 0, 80, 33), Qt::AlignCenter, QString::fromUtf8(l.name));
    return pix;
}

QPixmap about_picture(const QString& version_caption)
{
    // Left unfilled because the gradient below covers its whole rect.
    QPixmap pix(468, 294);
    QPainter g(&pix);
    g.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 294);
    sky.setColorAt(0, QColor(0x26, 0x43, 0x79));
    sky.setColorAt(1, QColor(0xA6, 0xCA, 0xF0));
    g.fillRect(pix.rect(), sky);
    // A sheaf of rice stalks, the "禾" of the name.
    g.setPen(QPen(QColor(0xF5, 0xD0, 0x4A), 3, Qt::SolidLine, Qt::RoundCap));
    // Stalks rise from x 60, 69, 78, 87 and 96 and lean by (i - 2) * 6, so their tops at y 120 fan
    // out to 48, 63, 78, 93 and 108, each with a grain drawn just above.
    for (int i = 0; i < 5; ++i) {
        const double x = 60 + i * 9;
        g.drawLine(QPointF(x, 230), QPointF(x + (i - 2) * 6, 120));
        g.drawEllipse(QPointF(x + (i - 2) * 6, 112), 4, 9);
    }
    QFont title(QStringLiteral("AR PL UKai CN"));
    title.setPixelSize(44);
    title.setBold(true);
    g.setFont(title);
    g.setPen(Qt::white);
    g.drawText(QRect(140, 70, 320, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("禾禾比价软件"));
    QFont body(QStringLiteral("AR PL UMing CN"));
    body.setPixelSize(16);
    g.setFont(body);
    // The caption is trimmed so surrounding whitespace does not shift it within its line.
    g.drawText(QRect(144, 135, 320, 24), Qt::AlignLeft, version_caption.trimmed());
    g.drawText(QRect(144, 165, 320, 24), Qt::AlignLeft, QStringLiteral("货比三家，比价帮助您更省钱、省事！"));
    g.setPen(QColor(0x26, 0x43, 0x79));
    g.drawText(QRect(20, 250, 430, 20), Qt::AlignLeft, QStringLiteral("禾禾比价工作室  出品"));
    g.drawText(QRect(20, 270, 430, 20), Qt::AlignLeft, QStringLiteral("点击图片关闭本窗口"));
    return pix;
}

} // namespace hh::artwork
