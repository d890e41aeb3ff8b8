#include "about_window.h"

#include "artwork.h"
#include "clickable_label.h"

#include <QGuiApplication>
#include <QScreen>

namespace hh {

Tfrmabout::Tfrmabout(const QString& version_caption, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("frmabout");
    setAttribute(Qt::WA_DeleteOnClose);   // closing frees the window
    setFixedSize(468, 294);
    Image1 = new ClickableLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 0, 468, 294);
    Image1->setPixmap(artwork::about_picture(version_caption));
    Image1->setCursor(Qt::PointingHandCursor);
    connect(Image1, &ClickableLabel::clicked, this, &Tfrmabout::Image1Click);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Tfrmabout::Image1Click()
{
    close();
}

} // namespace hh
