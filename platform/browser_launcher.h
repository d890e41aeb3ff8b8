#pragma once
// The visible browser: opens an address for the user in a browser window of its own.
#include <QString>

namespace hh {

class BrowserLauncher {
public:
    virtual ~BrowserLauncher() = default;
    // Throws std::runtime_error when the browser cannot be started.
    virtual void open(const QString& url) = 0;
};

// browser_command: a program given the address as its one argument; empty means
// the desktop's default browser.
class SystemBrowser : public BrowserLauncher {
public:
    explicit SystemBrowser(QString browser_command) : command_(std::move(browser_command)) {}
    void open(const QString& url) override;

private:
    QString command_;
};

} // namespace hh
