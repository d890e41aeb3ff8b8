#pragma once
// A hidden page: the holder of one version or listing page. It owns a page loader with
// its text, is made anew for every such page, and hands the completed page to its host.
// It shows nothing on screen.
#include "settings/session.h"

#include <QObject>

namespace hh {

class HiddenPage;
class PageHolder;
class PageText;
struct HttpOptions;

// What a hidden page needs of the window that made it.
class HiddenPageHost {
public:
    virtual ~HiddenPageHost() = default;
    virtual ViewMode view_mode() const = 0;
    // The run-wide flag: whether the last page read was a favourites page.
    virtual bool page_recognised() const = 0;
    virtual void set_page_recognised(bool recognised) = 0;
    // In the search view: the version page.
    virtual void read_version_page(HiddenPage& page, bool from_server) = 0;
    // In the favourites and price-drop views: the listing; returns whether the page was recognised.
    virtual bool run_listing(HiddenPage& page, bool from_server) = 0;
    // Closes the newest hidden page (through its close()), whichever page completed.
    virtual void close_newest_hidden_page() = 0;
};

class HiddenPage : public QObject {
    Q_OBJECT
public:
    // The owner keeps it as a child, so none outlives it; the host must outlive it too.
    HiddenPage(HiddenPageHost& host, const HttpOptions& options, QObject* parent);
    ~HiddenPage() override;

    PageHolder& loader() { return *loader_; }
    // The loader's text: the completed page.
    PageText& text();

    // Runs when the loader completes a page (connected in the constructor); the page
    // is already captured into text().
    void on_page_complete(bool from_server);
    // Destroyed (later, once control is back in the event loop) when the last page read
    // was recognised; otherwise only hidden, kept unused until its owner ends.
    void close();

    bool closed() const { return closed_; }

private:
    HiddenPageHost& host_;
    PageHolder* loader_ = nullptr;
    bool closed_ = false;
    bool destroying_ = false;
};

} // namespace hh
