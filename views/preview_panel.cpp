#include "preview_panel.h"

#include "platform/http_client.h"
#include "platform/jpeg_decoder.h"
#include "platform/thumb_cache.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <stdexcept>

namespace hh {
namespace {

constexpr QSize kPictureSize(340, 340);

std::runtime_error failure(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

} // namespace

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

BusyCursor::BusyCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

QImage load_big_picture(HttpClient& http, const ThumbCache& cache, const QString& product_code,
                        const QString& picture_url)
{
    QByteArray bytes;
    const auto path = cache.big_path(product_code);
    if (path) {
        QString why;
        if (cache.fetch(http, picture_url, *path, &why) == ThumbCache::Fetch::Failed)
            throw failure(QStringLiteral("大图片下载失败：%1").arg(why));
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            throw failure(QStringLiteral("无法读取大图片文件 %1：%2").arg(*path, file.errorString()));
        bytes = file.readAll();
    } else {
        bytes = http.get_or_throw(picture_url.toUtf8());
    }
    const QImage picture = decode_jpeg(bytes, kPictureSize);
    if (picture.isNull())
        throw failure(QStringLiteral("大图片无法显示：%1 不是有效的 JPEG 图片")
                          .arg(path ? *path : picture_url));
    return picture;
}

} // namespace hh
