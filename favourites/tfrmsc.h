#pragma once
// The hidden auxiliary window as a holder object: it owns a page holder (WebBrowser1,
// with its text holder Memo1), is made anew for every version or listing page, and
// hands the completed page to its owner. It shows nothing on screen.
#include "settings/session.h"

#include <QObject>

namespace hh {

class PageHolder;
class PageText;
class Tfrmsc;
struct HttpOptions;

// What a hidden window needs of the window that made it.
class TfrmscHost {
public:
    virtual ~TfrmscHost() = default;
    virtual ViewMode view_mode() const = 0;
    // The run-wide flag: whether the last page read was a favourites page.
    virtual bool page_recognised() const = 0;
    virtual void set_page_recognised(bool recognised) = 0;
    // View 1: the version page.
    virtual void read_version_page(Tfrmsc& form, bool from_server) = 0;
    // Views 2 and 3: the listing; returns whether the page was recognised.
    virtual bool run_listing(Tfrmsc& form, bool from_server) = 0;
    // Closes the newest hidden window (through its FormClose), whichever page completed.
    virtual void close_frmsc() = 0;
};

class Tfrmsc : public QObject {
    Q_OBJECT
public:
    // The owner keeps it as a child, so none outlives it; the host must outlive it too.
    Tfrmsc(TfrmscHost& host, const HttpOptions& options, QObject* parent);
    ~Tfrmsc() override;

    PageHolder* WebBrowser1 = nullptr;
    PageText& Memo1();

    // Runs when WebBrowser1 completes a page (connected in the constructor); the page
    // is already captured into Memo1.
    void WebBrowser1DocumentComplete(bool from_server);
    // Destroyed (later, once control is back in the event loop) when the last page read
    // was recognised; otherwise only hidden, kept unused until its owner ends.
    void FormClose();

    bool closed() const { return closed_; }
    bool destroying() const { return destroying_; }

private:
    TfrmscHost& host_;
    bool closed_ = false;
    bool destroying_ = false;
};

} // namespace hh
