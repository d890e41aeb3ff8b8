#pragma once
// The about window: frameless, on top, one picture; a click on the picture closes it.
#include <QWidget>

namespace hh {

class ClickableLabel;

class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(const QString& version_caption, QWidget* parent = nullptr);

private:
    void on_picture_clicked();

    ClickableLabel* picture_ = nullptr;
};

} // namespace hh
