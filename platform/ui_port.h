#pragma once
// How the page readers and grid actions reach the user: the progress panel, the status bar
// and modal notices. The main window implements it; tests record what it was asked to show.
#include <QString>

#include <exception>

namespace hh {

class UiPort {
public:
    virtual ~UiPort() = default;
    virtual void progress_show(const QString& text, int position) = 0;
    virtual void progress_update(const QString& text, int position) = 0;
    virtual void progress_hide() = 0;
    virtual void set_status(const QString& text) = 0;
    // Modal notices titled "提示".
    virtual void notice(const QString& text) = 0;
    virtual bool confirm(const QString& text) = 0;
};

// Hides the progress panel when the scope it guards is left by a failure: the panel would
// otherwise go on promising work that has ended, under the message that says why.
class ProgressEndsOnFailure {
public:
    explicit ProgressEndsOnFailure(UiPort& ui) : ui_(ui) {}
    ~ProgressEndsOnFailure()
    {
        if (std::uncaught_exceptions() > failures_before_)
            ui_.progress_hide();
    }
    ProgressEndsOnFailure(const ProgressEndsOnFailure&) = delete;
    ProgressEndsOnFailure& operator=(const ProgressEndsOnFailure&) = delete;

private:
    UiPort& ui_;
    const int failures_before_ = std::uncaught_exceptions();
};

} // namespace hh
