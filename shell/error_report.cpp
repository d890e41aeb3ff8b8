#include "error_report.h"

#include "message_box.h"

#include <exception>

namespace hh {

void report_current_exception()
{
    QString text;
    try {
        throw;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("未知错误");
    }
    MessageSeam::error(nullptr, text);
}

bool HhbjApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report_current_exception();
        return false;
    }
}

} // namespace hh
