/*
 * Holds one process-wide reporter and runs actions so that any exception thrown ends as reported
 * text. That text goes to the installed reporter, or to the Qt warning log when none is set.
 */
#include "platform/guarded.h"

#include <QtGlobal>

#include <exception>

namespace hh {

namespace {
ErrorReporter& reporter()
{
    static ErrorReporter r;
    return r;
}

QString current_exception_text()
{
    try {
        // Rethrowing the exception being handled lets its type choose the text; this is called
        // only from inside guarded's catch block.
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}
} // namespace

void set_error_reporter(ErrorReporter r)
{
    reporter() = std::move(r);
}

bool guarded(const std::function<void()>& action) noexcept
{
    try {
        action();
        return true;
    } catch (...) {
        const QString text = current_exception_text();
        try {
            if (reporter())
                reporter()(text);
            else
                qWarning("%s", qPrintable(text));
        } catch (...) {
            // A reporter that fails must not take the program down with it.
            qWarning("%s", qPrintable(text));
        }
        return false;
    }
}

} // namespace hh
