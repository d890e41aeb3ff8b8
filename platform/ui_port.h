#pragma once
// How the page readers and grid actions reach the user: the progress panel, the status bar
// and modal notices. The main window implements it; tests record what it was asked to show.
#include <QString>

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

} // namespace hh
