/*
 * Checks browser addresses and starts a browser with them. browser_address runs its checks in
 * order (empty, blank or control character, strict parse, scheme, host) and throws through refuse
 * at the first one that fails, quoting the address through shown. SystemBrowser::open checks
 * first, then passes the encoded URL to the configured command or to the desktop's default
 * browser. CheckedBrowser checks and re-encodes before it delegates.
 */
#include "browser_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace hh {

namespace {

bool is_blank_or_control(QChar c)
{
    const char16_t u = c.unicode();
    // These all count: everything up to 0x20, DEL and the C1 range, other Unicode spaces such as
    // U+3000, and invisible format characters such as U+200B.
    return u <= 0x20 || (u >= 0x7F && u <= 0x9F) || c.isSpace() || c.category() == QChar::Other_Format
        || c.category() == QChar::Other_Control;
}

// The address as it may appear in a message: controls made visible, the length bounded.
QString shown(const QString& address)
{
    constexpr qsizetype max_shown = 200;
    QString out;
    for (const QChar c : address.left(max_shown)) {
        if (is_blank_or_control(c) && c != QLatin1Char(' '))
            out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    if (address.size() > max_shown)
        out += QStringLiteral("…");
    return out;
}

[[noreturn]] void refuse(const QString& address, const QString& why)
{
    throw BrowserAddressError(
        QStringLiteral("链接未打开：“%1”%2。只打开以 http:// 或 https:// 开头的完整网址。").arg(shown(address), why).toStdString());
}

// Browsers of the Chromium family stop reading options at "--"; others may take it for an address.
bool takes_end_of_options(const QString& program)
{
    static const QStringList names = {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable",
                                      "google-chrome-beta", "chrome", "brave-browser", "microsoft-edge"};
    // Only the file name is compared, so /usr/bin/chromium matches just as chromium does.
    return names.contains(QFileInfo(program).fileName());
}

} // namespace

QUrl browser_address(const QString& address)
{
    if (address.isEmpty())
        refuse(address, QStringLiteral("是空地址"));
    for (const QChar c : address)
        if (is_blank_or_control(c))
            refuse(address, QStringLiteral("含有空白或控制字符"));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        refuse(address, QStringLiteral("不是格式正确的网址"));
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        refuse(address, QStringLiteral("不是 http 或 https 网址"));
    if (url.host().isEmpty())
        refuse(address, QStringLiteral("没有主机名"));
    return url;
}

void SystemBrowser::open(const QString& url)
{
    const QUrl checked = browser_address(url);
    // toEncoded yields percent-encoded ASCII, so reading it as Latin-1 loses nothing.
    const QString encoded = QString::fromLatin1(checked.toEncoded());
    if (!command_.isEmpty()) {
        // A path with blanks names the program as it stands; otherwise the text is split
        // into the program and its fixed arguments.
        QStringList arguments;
        QString program = command_;
        if (!QFileInfo::exists(command_)) {
            arguments = QProcess::splitCommand(command_);
            if (arguments.isEmpty())
                throw std::runtime_error(QStringLiteral("无法启动浏览器：browser_command 设置为空").toStdString());
            program = arguments.takeFirst();
        }
        // The "--" is added only once: a command whose fixed arguments already hold it is left
        // alone, and the address still goes last.
        if (takes_end_of_options(program) && !arguments.contains(QStringLiteral("--")))
            arguments << QStringLiteral("--");
        arguments << encoded;
        if (!QProcess::startDetached(program, arguments))
            throw std::runtime_error(QStringLiteral("无法启动浏览器: %1 %2").arg(command_, encoded).toStdString());
        return;
    }
    if (!QDesktopServices::openUrl(checked))
        throw std::runtime_error(QStringLiteral("无法启动浏览器: %1").arg(encoded).toStdString());
}

void CheckedBrowser::open(const QString& url)
{
    // An address that fails the check throws BrowserAddressError before the inner launcher is
    // called at all.
    inner_->open(QString::fromLatin1(browser_address(url).toEncoded()));
}

} // namespace hh
