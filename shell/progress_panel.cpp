#include "progress_panel.h"

#include <QLabel>
#include <QProgressBar>

namespace hh {

ProgressPanel::ProgressPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName("progress_panel");
    setGeometry(96, 264, 800, 121);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFrameShape(QFrame::Box);

    text_label_ = new QLabel(this);
    text_label_->setObjectName("progress_text");
    text_label_->setGeometry(33, 29, 769, 25);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(16);
    text_label_->setFont(f);
    text_label_->setStyleSheet(QStringLiteral("color: #0000FF; background: transparent;"));

    bar_ = new QProgressBar(this);
    bar_->setObjectName("progress_bar");
    bar_->setGeometry(24, 64, 750, 22);
    bar_->setRange(0, 100);
    bar_->setTextVisible(true);
    hide();
}

void ProgressPanel::set(const QString& text, int position)
{
    position_ = position;
    bar_->setValue(qBound(0, position, 100));
    text_label_->setText(text);
}

void ProgressPanel::paint_now()
{
    // The panel paints its bar and text with it.
    repaint();
    since_paint_.start();
}

void ProgressPanel::show_progress(const QString& text, int position)
{
    set(text, position);
    show();
    raise();
    paint_now();
}

void ProgressPanel::update_progress(const QString& text, int position)
{
    // A page of a thousand rows updates a thousand times; painting each one would cost
    // more than reading the page. The bar and text still take every value.
    if (isVisible() && since_paint_.isValid() && since_paint_.elapsed() < paint_interval.count()) {
        set(text, position);
        raise();
        return;
    }
    show_progress(text, position);
}

void ProgressPanel::hide_progress()
{
    hide();
    repaint();
}

void ProgressPanel::reset()
{
    hide();
    position_ = 0;
    bar_->setValue(0);
    text_label_->clear();
    repaint();
}

QString ProgressPanel::text() const
{
    return text_label_->text();
}

} // namespace hh
