#include "message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace hh {
namespace {

MessageSeam::Handler& handler()
{
    static MessageSeam::Handler h;
    return h;
}

// The toolkit's error box carries the program's name; Qt would append a display name
// to every window title, so the name is given here instead.
QString error_title()
{
    return QStringLiteral("禾禾比价软件");
}

QWidget* owner(QWidget* parent)
{
    return parent ? parent : QApplication::activeWindow();
}

} // namespace

void MessageSeam::set_handler(Handler h)
{
    handler() = std::move(h);
}

void MessageSeam::clear_handler()
{
    handler() = nullptr;
}

void MessageSeam::information(QWidget* parent, const QString& title, const QString& text)
{
    if (handler()) {
        handler()({MessageKind::Information, title, text});
        return;
    }
    QMessageBox::information(owner(parent), title, text, QMessageBox::Ok);
}

bool MessageSeam::question(QWidget* parent, const QString& title, const QString& text)
{
    if (handler())
        return handler()({MessageKind::Question, title, text});
    return QMessageBox::question(owner(parent), title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

void MessageSeam::error(QWidget* parent, const QString& text)
{
    if (handler()) {
        handler()({MessageKind::Error, error_title(), text});
        return;
    }
    QMessageBox::critical(owner(parent), error_title(), text, QMessageBox::Ok);
}

} // namespace hh
