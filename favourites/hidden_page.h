#pragma once
// A hidden page: the holder of one version or listing page. It owns a page loader with
// its text, is made anew for every such page, knows from its making which page it
// asked for, and hands the completed page to its host. It shows nothing on screen.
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
    // The version page, whatever the window shows meanwhile.
    virtual void read_version_page(HiddenPage& page, bool from_server) = 0;
    // A favourites or price-drop page; the host decides whether it is still wanted.
    virtual void read_listing_page(HiddenPage& page, bool from_server) = 0;
};

class HiddenPage : public QObject {
    Q_OBJECT
public:
    enum class Kind { VersionPage, Favourites, PriceDrops };

    // The owner keeps it as a child, so none outlives it; the host must outlive it too.
    HiddenPage(HiddenPageHost& host, Kind kind, const HttpOptions& options, QObject* parent);
    ~HiddenPage() override;

    Kind kind() const { return kind_; }
    PageHolder& loader() { return *loader_; }
    // The loader's text: the completed page.
    PageText& text();

    // Runs when the loader completes a page (connected in the constructor); the page
    // is already captured into text(). The page is read for what it was asked as,
    // then released.
    void on_page_complete(bool from_server);
    // Destroyed once control is back in the event loop, with its loader's thread and
    // connection; a load still running is cancelled and never read.
    void release();

    bool released() const { return released_; }

private:
    HiddenPageHost& host_;
    const Kind kind_;
    PageHolder* loader_ = nullptr;
    bool released_ = false;
};

} // namespace hh
