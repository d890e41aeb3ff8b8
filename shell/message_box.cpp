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
                                 QMessageBox::Cancel) == QMessageBox::Ok;
}

void MessageSeam::error(QWidget* parent, const QString& text)
{
    if (handler()) {
        handler()({MessageKind::Error, QApplication::applicationDisplayName(), text});
        return;
    }
    QMessageBox::critical(owner(parent), QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

} // namespace hh
