#include "progress_panel.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>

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
    // The panel covers its whole rectangle, but a background from the skin does not tell the
    // window so: every paint of the panel (at once on a search's click) also repainted the
    // grid beneath it, a page of rows with their thumbnails. It paints its background itself.
    setAttribute(Qt::WA_OpaquePaintEvent);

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
    // An update that came too soon after a paint is painted when the interval is over,
    // should no later one come first (a reading that stops, or the loop's turn).
    catch_up_ = new QTimer(this);
    catch_up_->setSingleShot(true);
    connect(catch_up_, &QTimer::timeout, this, [this] {
        if (isVisible() && unpainted_)
            paint_now();
    });
    hide();
}

void ProgressPanel::paintEvent(QPaintEvent* event)
{
    // What the window paints behind a widget that does not cover itself: the palette's fill,
    // then the skin's background.
    {
        QPainter painter(this);
        if (autoFillBackground())
            painter.fillRect(rect(), palette().brush(backgroundRole()));
        if (testAttribute(Qt::WA_StyledBackground)) {
            QStyleOption option;
            option.initFrom(this);
            style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        }
    }
    QFrame::paintEvent(event);
}

void ProgressPanel::apply()
{
    // A progress bar repaints itself at once whenever its percentage changes; the panel
    // paints bar and text together, once, instead.
    setUpdatesEnabled(false);
    bar_->setValue(qBound(0, position_, 100));
    text_label_->setText(text_);
    setUpdatesEnabled(true);
}

void ProgressPanel::paint_now()
{
    apply();
    repaint();
    unpainted_ = false;
    catch_up_->stop();
    since_paint_.start();
}

void ProgressPanel::show_progress(const QString& text, int position)
{
    text_ = text;
    position_ = position;
    const bool was_visible = isVisible();
    show();
    raise();
    // A panel that just appeared is painted at once; one already up and painted a moment
    // ago waits like any update.
    if (was_visible && since_paint_.isValid() && since_paint_.elapsed() < paint_interval.count())
        paint_later();
    else
        paint_now();
}

void ProgressPanel::update_progress(const QString& text, int position)
{
    if (!isVisible()) {
        show_progress(text, position);
        return;
    }
    // A page of a thousand rows updates a thousand times; painting each one would cost
    // more than reading the page. Every value is kept; the newest is what gets painted.
    text_ = text;
    position_ = position;
    raise();
    if (since_paint_.isValid() && since_paint_.elapsed() < paint_interval.count())
        paint_later();
    else
        paint_now();
}

void ProgressPanel::paint_later()
{
    if (unpainted_)
        return;
    unpainted_ = true;
    catch_up_->start(int(std::max<qint64>(0, paint_interval.count() - since_paint_.elapsed())));
}

void ProgressPanel::hide_progress()
{
    catch_up_->stop();
    unpainted_ = false;
    // What it shows when next shown without new values.
    apply();
    hide();
    repaint();
}

void ProgressPanel::reset()
{
    catch_up_->stop();
    unpainted_ = false;
    hide();
    position_ = 0;
    text_.clear();
    apply();
    repaint();
}

QString ProgressPanel::text() const
{
    return text_;
}

} // namespace hh
