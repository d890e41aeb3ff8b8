#pragma once
// The thumbnails' folder as the views use it: made when missing before each fetch; one
// that cannot be made leaves the pictures out, and the user is told why once, until the
// folder works again.
#include <QString>

namespace hh {

class ThumbCache;
class UiPort;

class PictureFolder {
public:
    // cache may be replaced (start-up sets the folder); it is read at each use.
    PictureFolder(const ThumbCache& cache, UiPort& ui) : cache_(cache), ui_(ui) {}

    // Creates the folder when missing; false keeps the reason for report().
    bool ready();
    // Tells the reason the folder could not be made, once.
    void report();

private:
    const ThumbCache& cache_;
    UiPort& ui_;
    QString problem_;
    bool reported_ = false;
};

} // namespace hh
