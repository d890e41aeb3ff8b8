/*
 * Shows one large picture at a time above the grids, loading it through a PictureLoader that
 * set_picture_source creates and wires to on_loaded and on_failed. show_picture_of records the
 * requested top and turns on the busy pointer; on_loaded clears it and places the picture at that
 * top, while on_failed clears it and throws the reason.
 */
#include "preview_panel.h"

#include "platform/guarded.h"
#include "platform/picture_loader.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <stdexcept>

namespace hh {

BusyCursor::BusyCursor()
{
    // The pointer with the hourglass: the window keeps answering while it shows.
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

PreviewPanel::PreviewPanel(QWidget* parent) : QFrame(parent)
{
    // Skins (hhbj.sui) address the panel and its picture by these names.
    setObjectName(QStringLiteral("preview_panel"));
    setGeometry(kLeft, 168, 350, 350);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // The window's skin must not paint over the black.
    setStyleSheet(QStringLiteral("#preview_panel { background: black; }"));
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("preview_picture"));
    picture_->setGeometry(5, 5, kPictureSize.width(), kPictureSize.height());
    picture_->setScaledContents(true);
    hide();
}

PreviewPanel::~PreviewPanel() = default;

void PreviewPanel::set_picture_source(const HttpOptions& options, const ThumbCache& cache)
{
    // Replacing the loader destroys the old one along with its connections, so a load it had under
    // way could never end the busy pointer; clearing it here keeps the override cursor from
    // staying on.
    busy_.reset();
    loader_ = std::make_unique<PictureLoader>(options, cache, kPictureSize);
    connect(loader_.get(), &PictureLoader::loaded, this, guarded_slot([this](const QImage& p) { on_loaded(p); }));
    connect(loader_.get(), &PictureLoader::failed, this, guarded_slot([this](const QString& r) { on_failed(r); }));
}

void PreviewPanel::show_picture_of(const QString& product_code, const QString& picture_url, int top)
{
    if (!loader_)
        throw std::logic_error("the preview has no picture source");
    // Overwritten on each request, so a picture landing late still goes where the newest request
    // asked.
    pending_top_ = top;
    // One BusyCursor covers any number of requests in a row, so its single restoreOverrideCursor
    // balances its single setOverrideCursor.
    if (!busy_)
        busy_.emplace();
    loader_->load(product_code, picture_url);
}

bool PreviewPanel::loading() const
{
    return loader_ && loader_->loading();
}

void PreviewPanel::drop_pending()
{
    if (loader_)
        loader_->cancel();
    busy_.reset();
}

void PreviewPanel::on_loaded(const QImage& picture)
{
    busy_.reset();
    show_at(picture, pending_top_);
}

void PreviewPanel::on_failed(const QString& reason)
{
    busy_.reset();
    throw std::runtime_error(reason.toStdString());
}

void PreviewPanel::show_at(const QImage& picture, int top)
{
    picture_->setPixmap(QPixmap::fromImage(picture));
    move(kLeft, top);
    raise();
    picture_->show();
    show();
    picture_->repaint();
    repaint();
}

void PreviewPanel::hide_preview()
{
    // Pointer moves call this all the time; a hidden panel has nothing to change.
    if (isHidden() && picture_->isHidden())
        return;
    lower();
    picture_->hide();
    hide();
    picture_->repaint();
    repaint();
}

} // namespace hh
