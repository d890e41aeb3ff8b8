#pragma once
// The visible browser: opens an address for the user in a browser window of its own.
// Addresses reach it from pages, from settings and from typed words, so every launcher
// opens only a well-formed http or https address with a host; anything else could read
// local files, run script or, starting with "-", be taken by the browser for an option.
#include <QString>
#include <QUrl>

#include <memory>
#include <stdexcept>

namespace hh {

class BrowserAddressError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The address as it may go to a browser: parsed strictly, http or https, with a host,
// without blanks or control characters anywhere. Throws BrowserAddressError with a
// message for the user otherwise.
QUrl browser_address(const QString& address);

class BrowserLauncher {
public:
    virtual ~BrowserLauncher() = default;
    // Throws std::runtime_error when the address is refused or the browser cannot be started.
    virtual void open(const QString& url) = 0;
};

// browser_command: a program, optionally followed by fixed arguments (split like a
// command line, never run through a shell); the address goes last, as one argument, after
// "--" for browsers known to take it. Empty means the desktop's default browser.
class SystemBrowser : public BrowserLauncher {
public:
    explicit SystemBrowser(QString browser_command) : command_(std::move(browser_command)) {}
    void open(const QString& url) override;

private:
    QString command_;
};

// Checks every address before the launcher it wraps sees it, and hands that launcher the
// address in its encoded form; so a launcher put in by a test is held to the same rule.
class CheckedBrowser : public BrowserLauncher {
public:
    explicit CheckedBrowser(std::unique_ptr<BrowserLauncher> inner) : inner_(std::move(inner)) {}
    void open(const QString& url) override;
    // The grids hold this launcher by reference, so a browser chosen anew (saved preferences)
    // goes inside it rather than replacing it.
    void use(std::unique_ptr<BrowserLauncher> inner) { inner_ = std::move(inner); }

private:
    std::unique_ptr<BrowserLauncher> inner_;
};

} // namespace hh
