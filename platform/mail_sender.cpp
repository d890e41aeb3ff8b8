/*
 * Sends one plain-text mail by SMTP through libcurl. send_mail() checks the server and every
 * address, chooses smtps for port 465 and smtp otherwise, and builds the message with mail_text();
 * libcurl then pulls those bytes through on_read(), which advances an Upload offset. one_line()
 * and encoded_words() keep each header value on one line, so text from the message cannot add a
 * header.
 */
#include "platform/mail_sender.h"

#include "platform/curl_handles.h"
#include "platform/curl_library.h"
#include "platform/redaction.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace hh {
namespace {

// Every option goes through curl_library(); the callers in send_mail ignore the returned code.
template <typename T>
CURLcode set(CURL* curl, CURLoption option, T value)
{
    return curl_library().easy_setopt(curl, option, value);
}

// A header's text: line breaks and other controls would start a header of their own.
QString one_line(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        out += (c.unicode() < 0x20 || c.unicode() == 0x7F) ? QChar(u' ') : c;
    // simplified() then trims and collapses the spaces: "a\r\nb" becomes "a  b", then "a b".
    return out.simplified();
}

// "=?UTF-8?B?...?=" words short enough for a header line.
QByteArray encoded_words(const QString& text)
{
    const QByteArray utf8 = one_line(text).toUtf8();
    bool plain = true;
    // A byte of 0x80 or above fails this test whether char is signed or not, so any non-ASCII text
    // is encoded.
    for (char c : utf8)
        plain = plain && (c >= 0x20 && c < 0x7F);
    // "Subject: " plus at most 69 bytes stays within 78 characters.
    if (plain && utf8.size() < 70)
        return utf8;
    QByteArray out;
    // 45 bytes give 60 characters of base64; a UTF-8 sequence is never split.
    qsizetype from = 0;
    while (from < utf8.size()) {
        qsizetype to = std::min(from + 45, utf8.size());
        // Steps back off continuation bytes: with a two-byte character at bytes 44 and 45, to
        // starts at 45, moves to 44, and the character opens the next word.
        while (to < utf8.size() && (uchar(utf8[to]) & 0xC0) == 0x80)
            --to;
        // Each later word goes on a folded continuation line that starts with a space.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + utf8.mid(from, to - from).toBase64() + "?=";
        from = to;
    }
    return out;
}

// What on_read has sent so far; data points at the text in send_mail, which outlives the transfer.
struct Upload {
    const QByteArray* data;
    qsizetype offset = 0;
};

size_t on_read(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    // Copies as much as fits: 100 000 bytes into a 16 384-byte buffer take seven calls, then 0
    // ends the upload.
    const qsizetype room = qsizetype(size * count);
    const qsizetype left = upload->data->size() - upload->offset;
    const qsizetype n = std::min(room, left);
    std::memcpy(buffer, upload->data->constData() + upload->offset, size_t(n));
    upload->offset += n;
    return size_t(n);
}

} // namespace

// True only for exactly one '@' that is neither first nor last, and no blank, control, angle
// bracket, comma or semicolon: "a@b" passes, "@b", "a@b@c" and "a b@c" fail.
bool plain_mail_address(const QString& address)
{
    const qsizetype at = address.indexOf(u'@');
    if (at <= 0 || at == address.size() - 1 || address.indexOf(u'@', at + 1) >= 0)
        return false;
    for (QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == u'<' || c == u'>' || c == u',' || c == u';')
            return false;
    return true;
}

QByteArray mail_text(const MailMessage& message, qint64 date_ms)
{
    QByteArray text;
    // The date is written in UTC.
    text += "Date: " + QDateTime::fromMSecsSinceEpoch(date_ms, Qt::UTC).toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    text += "From: <" + one_line(message.from).toUtf8() + ">\r\n";
    QByteArrayList to;
    for (const QString& address : message.to)
        to << "<" + one_line(address).toUtf8() + ">";
    text += "To: " + to.join(", ") + "\r\n";
    text += "Subject: " + encoded_words(message.subject) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    // The blank line ends the headers.
    text += "Content-Transfer-Encoding: base64\r\n\r\n";
    const QByteArray body = message.body.toUtf8().toBase64();
    // Base64 lines of 76 characters; an empty body adds no line.
    for (qsizetype i = 0; i < body.size(); i += 76)
        text += body.mid(i, 76) + "\r\n";
    return text;
}

MailResult send_mail(const MailServer& server, const MailMessage& message, qint64 date_ms)
{
    MailResult result;
    if (server.host.trimmed().isEmpty() || server.port <= 0 || server.port > 65535) {
        result.error = QStringLiteral("no mail server");
        return result;
    }
    // A list of its own: a range over "list << item" would outlive the temporary list.
    QStringList addresses = message.to;
    addresses << message.from;
    // The sender and every recipient are checked before anything connects.
    for (const QString& address : addresses)
        if (!plain_mail_address(address)) {
            result.error = QStringLiteral("not a mail address: %1").arg(one_line(address));
            return result;
        }
    if (message.to.isEmpty()) {
        result.error = QStringLiteral("no one to mail");
        return result;
    }
    // Port 465 speaks TLS from the start; any other port is plain SMTP, upgraded by STARTTLS only
    // when starttls is set.
    const bool implicit_tls = server.port == 465;
    const QByteArray url = QByteArray(implicit_tls ? "smtps://" : "smtp://") + server.host.trimmed().toUtf8() + ':' +
                           QByteArray::number(server.port);
    const QByteArray text = mail_text(message, date_ms);
    const QByteArray from = "<" + message.from.toUtf8() + ">";
    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();

    CurlEasy easy;
    CURL* curl = easy.get();
    CurlHeaders recipients;
    for (const QString& address : message.to)
        recipients.append("<" + address.toUtf8() + ">");
    Upload upload{&text};
    // Zeroed so that an empty buffer means libcurl wrote no detail.
    char error[CURL_ERROR_SIZE] = {};
    set(curl, CURLOPT_NOSIGNAL, 1L);
    set(curl, CURLOPT_ERRORBUFFER, error);
    set(curl, CURLOPT_PROTOCOLS_STR, implicit_tls ? "smtps" : "smtp");
    set(curl, CURLOPT_URL, url.constData());
    if (!implicit_tls && server.starttls)
        set(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    // A password is set only together with a user name.
    if (!user.isEmpty()) {
        set(curl, CURLOPT_USERNAME, user.constData());
        set(curl, CURLOPT_PASSWORD, password.constData());
    }
    set(curl, CURLOPT_MAIL_FROM, from.constData());
    set(curl, CURLOPT_MAIL_RCPT, recipients.get());
    set(curl, CURLOPT_READFUNCTION, &on_read);
    set(curl, CURLOPT_READDATA, &upload);
    set(curl, CURLOPT_UPLOAD, 1L);
    set(curl, CURLOPT_CONNECTTIMEOUT, std::max(1L, std::min(server.timeout_s, 30L)));
    set(curl, CURLOPT_TIMEOUT, std::max(1L, server.timeout_s));
    const CURLcode rc = curl_library().easy_perform(curl);
    if (rc == CURLE_OK) {
        result.ok = true;
        return result;
    }
    // libcurl's description of the code comes first; the server's detail, redacted, follows it.
    result.error = QString::fromUtf8(curl_library().easy_strerror(rc));
    // The server's own words may quote the login.
    if (error[0])
        result.error += QStringLiteral(": ") + QString::fromStdString(redact_secrets(error));
    return result;
}

} // namespace hh
