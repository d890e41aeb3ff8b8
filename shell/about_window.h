#pragma once
// The about window: frameless, on top, one picture; a click on the picture closes it.
#include <QWidget>

namespace hh {

class ClickableLabel;

class Tfrmabout : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmabout(const QString& version_caption, QWidget* parent = nullptr);
    ClickableLabel* Image1 = nullptr;

private:
    void Image1Click();
};

} // namespace hh
