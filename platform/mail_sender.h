#pragma once
// One plain-text mail through an SMTP server, with libcurl: STARTTLS demanded (or TLS from
// the first byte on port 465), a login when a user is given. The message is built here, so
// no outside text can add a header line.
#include <QString>
#include <QStringList>

namespace hh {

struct MailServer {
    QString host;
    int port = 587;
    bool starttls = true;    // refuse to go on without it (port 465 is TLS anyway)
    QString user;            // empty: no login
    QString password;
    long timeout_s = 30;
};

struct MailMessage {
    QString from;
    QStringList to;
    QString subject;
    QString body;
};

struct MailResult {
    bool ok = false;
    QString error;
};

// "a@b.example": no blanks, controls or angle brackets, one "@" with text on both sides.
bool plain_mail_address(const QString& address);

// The message as sent: headers (the subject encoded as UTF-8 words, the date given), a
// blank line and the body in base64.
QByteArray mail_text(const MailMessage& message, qint64 date_ms);

MailResult send_mail(const MailServer& server, const MailMessage& message, qint64 date_ms);

} // namespace hh
