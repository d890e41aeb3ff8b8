/*
 * Routes guarded-handler failures to the error box and catches anything that still escapes event
 * delivery.
 */
#include "error_report.h"

#include "message_box.h"

#include "platform/guarded.h"

#include <exception>

namespace hh {

void install_error_report()
{
    set_error_reporter([](const QString& text) { MessageSeam::error(nullptr, text); });
}

bool HhbjApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Rethrown inside guarded so it goes to the same reporter; false marks the event as
        // unhandled.
        guarded([&] { std::rethrow_exception(failure); });
        return false;
    }
}

} // namespace hh
