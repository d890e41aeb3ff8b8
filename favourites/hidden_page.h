#pragma once
// A hidden page: the holder of one version or listing page. It owns a page loader with
// its text, is made anew for every such page, knows from its making which page it
// asked for, and hands the completed page to the reader its maker gave it. It shows
// nothing on screen.
#include <QObject>
#include <functional>

namespace hh {

class HiddenPage;
class PageHolder;
class PageText;
struct HttpOptions;

class HiddenPage : public QObject {
    Q_OBJECT
public:
    enum class Kind { VersionPage, Favourites, PriceDrops };

    // Reads the completed page (whether it is still wanted is the reader's to decide).
    using Reader = std::function<void(HiddenPage& page, bool from_server)>;

    // The owner keeps it as a child, so none outlives it; what read uses must outlive it too.
    HiddenPage(Kind kind, Reader read, const HttpOptions& options, QObject* parent);
    ~HiddenPage() override;

    Kind kind() const { return kind_; }
    PageHolder& loader() { return *loader_; }
    // The loader's text: the completed page.
    PageText& text();

    // Runs when the loader completes a page (connected in the constructor); the page
    // is already captured into text(). The page is read by the reader it was made
    // with, then released.
    void on_page_complete(bool from_server);
    // Destroyed once control is back in the event loop, with its loader's thread and
    // connection; a load still running is cancelled and never read.
    void release();

    bool released() const { return released_; }

private:
    const Kind kind_;
    const Reader read_;
    PageHolder* loader_ = nullptr;
    bool released_ = false;
};

} // namespace hh
