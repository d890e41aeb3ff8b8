#pragma once
// The application's one error report: a failure in a handler is shown with its text in
// the toolkit's error box (through the message-box seam) and the program goes on.
#include <QApplication>

namespace hh {

// Makes the error box the reporter of every guarded handler.
void install_error_report();

// Handlers run their work guarded, so nothing should reach the event loop; should a
// failure still get there, it is reported the same way rather than ending the program.
class HhbjApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace hh
