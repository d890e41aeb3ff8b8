#pragma once
// The about window: frameless, on top, one picture; a click on the picture closes it, and
// a small "首选项…" button in its corner asks for the preferences window.
#include <QWidget>

namespace hh {

class ClickableLabel;

class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(const QString& version_caption, QWidget* parent = nullptr);

signals:
    void preferences_requested();

private:
    void on_picture_clicked();

    ClickableLabel* picture_ = nullptr;
};

} // namespace hh
