#pragma once
// The progress panel: a text over a progress bar. The handlers that call it keep running
// without returning to the loop, so it paints itself at once: when shown and hidden, and
// while rows are read at most every paint_interval. An update not painted then is painted
// by the next one or, once the interval is over, by the loop, so the last state is always
// what shows.
#include <QElapsedTimer>
#include <QFrame>
#include <chrono>

class QLabel;
class QProgressBar;
class QTimer;

namespace hh {

class ProgressPanel : public QFrame {
    Q_OBJECT
public:
    explicit ProgressPanel(QWidget* parent);
    void show_progress(const QString& text, int position);
    void update_progress(const QString& text, int position);
    void hide_progress();
    // Resets the bar and the text (the layout step of a resize).
    void reset();

    // The last position set; may exceed 100, which the bar draws as full.
    int position() const { return position_; }
    QString text() const;

    static constexpr std::chrono::milliseconds paint_interval{50};

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Gives the bar and the label the last values set, without painting them.
    void apply();
    void paint_now();
    // Paints the values when paint_interval has passed since the last paint, unless a
    // paint comes first.
    void paint_later();

    QLabel* text_label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QTimer* catch_up_ = nullptr;
    QString text_;
    int position_ = 0;
    // Values set since the last paint that no paint has shown yet.
    bool unpainted_ = false;
    QElapsedTimer since_paint_;
};

} // namespace hh
