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
    setObjectName(QStringLiteral("BigPanel"));
    setGeometry(kLeft, 168, 350, 350);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setStyleSheet(QStringLiteral("#BigPanel { background: black; }"));
    BigImage = new QLabel(this);
    BigImage->setObjectName(QStringLiteral("BigImage"));
    BigImage->setGeometry(5, 5, kPictureSize.width(), kPictureSize.height());
    BigImage->setScaledContents(true);
    hide();
}

void PreviewPanel::show_at(const QImage& picture, int top)
{
    BigImage->setPixmap(QPixmap::fromImage(picture));
    move(kLeft, top);
    raise();
    BigImage->show();
    show();
    BigImage->repaint();
    repaint();
}

void PreviewPanel::hide_preview()
{
    // Pointer moves call this all the time; a hidden panel has nothing to change.
    if (isHidden() && BigImage->isHidden())
        return;
    lower();
    BigImage->hide();
    hide();
    BigImage->repaint();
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

QImage load_big_picture(HttpClient& http, const ThumbCache& cache, const QString& cph, const QString& dtp)
{
    QByteArray bytes;
    const auto path = cache.big_path(cph);
    if (path) {
        QString why;
        if (cache.fetch(http, dtp, *path, &why) == ThumbCache::Fetch::Failed)
            throw failure(QStringLiteral("大图片下载失败：%1").arg(why));
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            throw failure(QStringLiteral("无法读取大图片文件 %1：%2").arg(*path, file.errorString()));
        bytes = file.readAll();
    } else {
        bytes = http.get_or_throw(dtp.toUtf8());
    }
    const QImage picture = decode_jpeg(bytes, kPictureSize);
    if (picture.isNull())
        throw failure(QStringLiteral("大图片无法显示：%1 不是有效的 JPEG 图片")
                          .arg(path ? *path : dtp));
    return picture;
}

} // namespace hh
