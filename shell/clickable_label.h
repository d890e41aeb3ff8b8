#pragma once
// A label that reports clicks: the hot keywords and the merchant logos.
#include "platform/guarded.h"

#include <QLabel>
#include <QMouseEvent>

namespace hh {

class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        guarded([&] {
            if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
                emit clicked();
        });
        QLabel::mouseReleaseEvent(e);
    }
};

} // namespace hh
