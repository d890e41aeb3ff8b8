#include "progress_panel.h"

#include <QLabel>
#include <QProgressBar>

namespace hh {

ProgressPanel::ProgressPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName("suiImagePanel1");
    setGeometry(96, 264, 800, 121);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFrameShape(QFrame::Box);

    lbl2 = new QLabel(this);
    lbl2->setObjectName("lbl2");
    lbl2->setGeometry(33, 29, 769, 25);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(16);
    lbl2->setFont(f);
    lbl2->setStyleSheet(QStringLiteral("color: #0000FF; background: transparent;"));

    suiProgressBar1 = new QProgressBar(this);
    suiProgressBar1->setObjectName("suiProgressBar1");
    suiProgressBar1->setGeometry(24, 64, 750, 22);
    suiProgressBar1->setRange(0, 100);
    suiProgressBar1->setTextVisible(true);
    hide();
}

void ProgressPanel::set(const QString& text, int position)
{
    position_ = position;
    suiProgressBar1->setValue(qBound(0, position, 100));
    lbl2->setText(text);
}

void ProgressPanel::show_progress(const QString& text, int position)
{
    set(text, position);
    show();
    raise();
    suiProgressBar1->repaint();
    lbl2->repaint();
    repaint();
}

void ProgressPanel::update_progress(const QString& text, int position)
{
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
    suiProgressBar1->setValue(0);
    lbl2->clear();
    repaint();
}

QString ProgressPanel::text() const
{
    return lbl2->text();
}

} // namespace hh
