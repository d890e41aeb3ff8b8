#pragma once
// Notices beyond the desktop: a webhook (an http(s) address and a body made from a
// template; the push services people use on their phones take a plain HTTP POST) and mail
// through an SMTP server. Each send is tried a few times with a growing pause between
// tries; everything here blocks, so the client calls it on a worker thread only.
#include "watch/price_notice.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>

namespace hh {

class AppSettings;

struct RetryPolicy {
    int attempts = 3;                                   // tries in all
    std::chrono::milliseconds first_pause{2000};        // before the second try; doubled for each next
};

struct WebhookChannel {
    QString url;            // empty: the channel is off
    QString body_template;  // {summary} {body} {product} {merchant} {stored} {price} {link}; "\n" breaks a line
    QString content_type;   // a type holding "json" gets its values escaped as JSON strings
    long timeout_s = 15;    // each try, connection included
};

struct MailChannel {
    QString server;         // host name; empty: the channel is off
    int port = 587;         // 465: TLS from the first byte
    bool starttls = true;   // require STARTTLS on other ports (never sends the password in the clear)
    QString user;
    QString password;       // empty with a user: the keyring's (settings/mail_password.h)
    QString from;
    QStringList to;
    long timeout_s = 30;
};

struct NoticeChannels {
    WebhookChannel webhook;
    MailChannel mail;

    bool webhook_on() const { return !webhook.url.isEmpty(); }
    bool mail_on() const { return !mail.server.isEmpty() && !mail.to.isEmpty(); }
    // The desktop's first, then every channel that is set up, as notice_channel names.
    QStringList names() const;
};

// The channels as hhbj.ini sets them (webhook_url, webhook_body, webhook_content_type,
// mail_server, mail_port, mail_starttls, mail_user, mail_password, mail_from, mail_to).
NoticeChannels notice_channels(const AppSettings& settings);

// The webhook's body for a notice: every {name} of the template replaced by its value;
// unknown names stay as written.
QByteArray webhook_body(const WebhookChannel& channel, const PriceNotice& notice);

struct SendResult {
    bool ok = false;
    int attempts = 0;
    QString error;          // the last try's, when not ok
};

// POSTs the notice; tries again after no answer, a 5xx or a 429, never after any other
// answer (a 2xx is done; a 4xx will not get better). A set cancel flag stops between tries.
SendResult send_webhook(const WebhookChannel& channel, const PriceNotice& notice, const RetryPolicy& retry = {},
                        const std::atomic_bool* cancel = nullptr);

// Mails the notice to every address of `to`; tried again as a webhook is, after any failure.
SendResult send_mail_notice(const MailChannel& channel, const PriceNotice& notice, qint64 now_ms,
                            const RetryPolicy& retry = {}, const std::atomic_bool* cancel = nullptr);

} // namespace hh
