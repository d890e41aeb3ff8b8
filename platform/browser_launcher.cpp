#include "browser_launcher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include <stdexcept>

namespace hh {

void SystemBrowser::open(const QString& url)
{
    if (!command_.isEmpty()) {
        if (!QProcess::startDetached(command_, {url}))
            throw std::runtime_error(
                QStringLiteral("无法启动浏览器: %1 %2").arg(command_, url).toStdString());
        return;
    }
    // The address is already formed by the caller; take it as it is, unparsed.
    if (!QDesktopServices::openUrl(QUrl::fromEncoded(url.toUtf8())))
        throw std::runtime_error(QStringLiteral("无法启动浏览器: %1").arg(url).toStdString());
}

} // namespace hh
