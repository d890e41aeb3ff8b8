#pragma once
// The progress panel: a text over a progress bar. Each operation repaints at once,
// because the handlers that call it keep running without returning to the loop.
#include <QFrame>

class QLabel;
class QProgressBar;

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

private:
    void set(const QString& text, int position);

    QLabel* text_label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    int position_ = 0;
};

} // namespace hh
