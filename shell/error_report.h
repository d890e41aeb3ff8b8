#pragma once
// The application's one error report: an error that reaches the event loop is shown
// with its text in a message box and the program goes on.
#include <QApplication>

namespace hh {

class HhbjApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows the text of the exception being handled (call inside a catch block).
void report_current_exception();

} // namespace hh
