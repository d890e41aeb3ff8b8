#pragma once
// The large-picture preview shared by both grids: a black 350 x 350 panel at left 83
// holding the picture (5, 5, 340 x 340, stretched), hidden at start. Pictures load in
// the background; the window answers clicks while one is on its way.
#include <QFrame>
#include <QImage>
#include <memory>
#include <optional>

class QLabel;

namespace hh {

struct HttpOptions;
class PictureLoader;
class ThumbCache;

// The busy pointer for as long as it lives; the normal pointer comes back however it ends.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

class PreviewPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kLeft = 83;
    static constexpr QSize kPictureSize{340, 340};

    explicit PreviewPanel(QWidget* parent = nullptr);
    ~PreviewPanel() override;

    // Where large pictures come from; until this is called none can be shown.
    void set_picture_source(const HttpOptions& options, const ThumbCache& cache);

    // Loads the product's large picture off the window's thread (the busy pointer shows
    // meanwhile) and shows it at top when it lands. A newer request supersedes this one,
    // whichever grid it comes from: only the newest picture is shown. A failure goes to
    // the error report with its reason.
    void show_picture_of(const QString& product_code, const QString& picture_url, int top);
    // Whether a picture is on its way.
    bool loading() const;
    // Forgets the picture on its way, if any: it will not be shown.
    void drop_pending();

    // Places the panel at (83, top), brings it to the front, shows panel and picture
    // and repaints at once.
    void show_at(const QImage& picture, int top);
    // Sends the panel back, hides panel and picture, repaints. A picture on its way
    // still shows when it lands.
    void hide_preview();

    const QLabel& picture_label() const { return *picture_; }

private:
    void on_loaded(const QImage& picture);
    void on_failed(const QString& reason);

    QLabel* picture_ = nullptr;
    std::unique_ptr<PictureLoader> loader_;
    int pending_top_ = 0;
    std::optional<BusyCursor> busy_;
};

} // namespace hh
