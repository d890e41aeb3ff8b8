/*
 * Builds the frameless, always-on-top about window, filled by a 468 by 294 picture made for the
 * given caption. A click on the picture closes the window. A preferences button in the corner
 * emits preferences_requested and then closes it. The window is centred on the primary screen when
 * there is one.
 */
#include "about_window.h"

#include "artwork.h"
#include "clickable_label.h"

#include "platform/guarded.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace hh {

AboutWindow::AboutWindow(const QString& version_caption, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("about_window");
    setAttribute(Qt::WA_DeleteOnClose);   // closing frees the window
    setFixedSize(468, 294);
    picture_ = new ClickableLabel(this);
    picture_->setObjectName("about_picture");
    picture_->setGeometry(0, 0, 468, 294);
    picture_->setPixmap(artwork::about_picture(version_caption));
    picture_->setCursor(Qt::PointingHandCursor);
    connect(picture_, &ClickableLabel::clicked, this, guarded_slot([this] { on_picture_clicked(); }));
    auto* preferences = new QPushButton(QStringLiteral("首选项…"), this);
    preferences->setObjectName("preferences_button");
    preferences->adjustSize();
    // Placed after adjustSize, so its size is known, 8 pixels in from the bottom-right corner.
    preferences->move(width() - preferences->width() - 8, height() - preferences->height() - 8);
    connect(preferences, &QPushButton::clicked, this, guarded_slot([this] {
                emit preferences_requested();
                close();
            }));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void AboutWindow::on_picture_clicked()
{
    close();
}

} // namespace hh
