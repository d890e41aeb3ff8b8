#pragma once
// The large-picture preview shared by both grids: a black 350 x 350 panel at left 83
// holding the picture (5, 5, 340 x 340, stretched), hidden at start.
#include <QFrame>
#include <QImage>

class QLabel;

namespace hh {

class HttpClient;
class ThumbCache;

class PreviewPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kLeft = 83;

    explicit PreviewPanel(QWidget* parent = nullptr);

    // Places the panel at (83, top), brings it to the front, shows panel and picture
    // and repaints at once.
    void show_at(const QImage& picture, int top);
    // Sends the panel back, hides panel and picture, repaints.
    void hide_preview();

    const QLabel& picture_label() const { return *picture_; }

private:
    QLabel* picture_ = nullptr;
};

// The hourglass for one scope; the normal pointer comes back however the scope ends.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The large picture of a product: the cached product code + "_dtp.jpg", fetched from
// picture_url into the cache when missing (a product code that names no file is fetched
// into memory only). Throws std::runtime_error with the reason when the download fails or
// the picture cannot be decoded.
QImage load_big_picture(HttpClient& http, const ThumbCache& cache, const QString& product_code,
                        const QString& picture_url);

} // namespace hh
