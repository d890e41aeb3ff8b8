/*
 * Turns hhbj.ini settings into webhook and mail channels, builds a webhook body from its template,
 * and sends a notice through either channel. Both senders go through with_retries. It runs a try
 * and stops on success or when the try marks its failure as not worth repeating; otherwise it
 * pauses with a doubling wait, checking the cancel flag every 50 ms. Each try returns an empty
 * string for success or its error text, and sets its `again` flag to ask for another try.
 */
#include "watch/notice_channels.h"

#include "platform/http_client.h"
#include "platform/mail_sender.h"
#include "platform/price_text.h"
#include "settings/app_settings.h"
#include "settings/mail_password.h"
#include "watch/channel_ledger.h"
#include "watch/target_price.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <thread>

namespace hh {
namespace {

// For example, the value a"b becomes ["a\"b"]; mid(2, size - 4) drops the leading `["` and the
// trailing `"]`, leaving a\"b without quotes, so the template must supply them.
QString json_string_body(const QString& value)
{
    // A one-element array gives the escaped string between its brackets and quotes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(2, array.size() - 4));
}

// Waits between tries, in short steps so a cancel is heard.
bool pause(std::chrono::milliseconds length, const std::atomic_bool* cancel)
{
    // The deadline is fixed up front. Each sleep lasts at most 50 ms, and the added 1 ms keeps a
    // remainder that truncates to 0 ms from spinning without sleeping.
    const auto until = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < until) {
        if (cancel && *cancel)
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
            std::chrono::milliseconds(50),
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()) +
                std::chrono::milliseconds(1)));
    }
    // A flag set during the last sleep still counts as a cancel, so no try follows it.
    return !(cancel && *cancel);
}

template <class Try>
SendResult with_retries(const RetryPolicy& retry, const std::atomic_bool* cancel, Try attempt)
{
    SendResult result;
    auto wait = retry.first_pause;
    // An attempts value below 1 still gives one try. With the defaults that is three tries, with
    // pauses of 2000 and then 4000 ms before the second and third.
    for (int n = 1; n <= std::max(1, retry.attempts); ++n) {
        if (n > 1) {
            // A cancel during the pause ends the loop with the previous try's result, so attempts
            // counts only the tries actually made.
            if (!pause(wait, cancel))
                break;
            wait *= 2;
        }
        result.attempts = n;
        bool again = false;
        result.error = attempt(again);
        result.ok = result.error.isEmpty();
        // again starts false for each try, so a failed try that does not set it is never repeated.
        if (result.ok || !again)
            break;
    }
    return result;
}

QString mail_subject(const PriceNotice& notice)
{
    return QStringLiteral("禾禾比价：") + notice.summary;
}

} // namespace

QStringList NoticeChannels::names() const
{
    QStringList out{notice_channel::desktop};
    if (webhook_on())
        out << notice_channel::webhook;
    if (mail_on())
        out << notice_channel::mail;
    return out;
}

NoticeChannels notice_channels(const AppSettings& settings)
{
    NoticeChannels c;
    c.webhook.url = settings.value(QStringLiteral("webhook_url")).trimmed();
    c.webhook.body_template = settings.value(QStringLiteral("webhook_body"));
    c.webhook.content_type = settings.value(QStringLiteral("webhook_content_type")).trimmed();
    c.mail.server = settings.value(QStringLiteral("mail_server")).trimmed();
    c.mail.port = int(settings.number(QStringLiteral("mail_port")));
    // Any value but "0", an empty or missing one included, keeps STARTTLS required.
    c.mail.starttls = settings.value(QStringLiteral("mail_starttls")).trimmed() != QLatin1String("0");
    c.mail.user = settings.value(QStringLiteral("mail_user"));
    c.mail.password = settings.value(QStringLiteral("mail_password"));
    c.mail.from = settings.value(QStringLiteral("mail_from")).trimmed();
    // For example, "a@x, ,b@y" gives to {a@x, b@y}: SkipEmptyParts drops the empty pieces, and
    // this check drops the blank ones.
    for (const QString& to : settings.value(QStringLiteral("mail_to")).split(u',', Qt::SkipEmptyParts))
        if (!to.trimmed().isEmpty())
            c.mail.to << to.trimmed();
    // Without mail_from, the user name serves as the sender only when it holds an '@'; otherwise
    // from stays empty.
    if (c.mail.from.isEmpty())
        c.mail.from = c.mail.user.contains(u'@') ? c.mail.user : QString();
    return c;
}

QByteArray webhook_body(const WebhookChannel& channel, const PriceNotice& notice)
{
    const bool json = channel.content_type.contains(QLatin1String("json"), Qt::CaseInsensitive);
    const QHash<QString, QString> values{
        {QStringLiteral("summary"), notice.summary},
        {QStringLiteral("body"), notice.body},
        {QStringLiteral("product"), notice.product_name},
        {QStringLiteral("merchant"), notice.merchant},
        {QStringLiteral("stored"), notice.stored_fen > 0 ? price_text(fen_text(notice.stored_fen)) : QString()},
        {QStringLiteral("price"), price_text(fen_text(notice.price_fen))},
        {QStringLiteral("link"), notice.link},
    };
    // Only names of lowercase ASCII letters in braces match, so {Price} or {my_name} stay in the
    // body as written.
    static const QRegularExpression name(QStringLiteral("\\{([a-z]+)\\}"));
    // One hhbj.ini line holds the template: "\n" in it is a line break.
    const QString tmpl = QString(channel.body_template).replace(QLatin1String("\\n"), QLatin1String("\n"));
    QString out;
    qsizetype from = 0;
    for (auto it = name.globalMatch(tmpl); it.hasNext();) {
        const auto m = it.next();
        out += tmpl.mid(from, m.capturedStart() - from);
        const auto value = values.constFind(m.captured(1));
        // An unknown name copies the whole match, braces included. In JSON mode a value is escaped
        // to sit inside quotes the template already has, as in {"text":"{summary}"}.
        out += value == values.constEnd() ? m.captured(0) : (json ? json_string_body(*value) : *value);
        from = m.capturedEnd();
    }
    out += tmpl.mid(from);
    return out.toUtf8();
}

SendResult send_webhook(const WebhookChannel& channel, const PriceNotice& notice, const RetryPolicy& retry,
                        const std::atomic_bool* cancel)
{
    HttpOptions options;
    // Connecting is capped at 10 s even with a longer per-try timeout; the stall and total limits
    // use the full timeout.
    options.connect_timeout_s = std::min(channel.timeout_s, 10L);
    options.stall_timeout_s = channel.timeout_s;
    options.total_timeout_s = channel.timeout_s;
    options.max_bytes = 64 * 1024;   // the answer is not read; a long one is no reason to wait
    options.follow_redirects = false;
    HttpClient http(options);
    const QByteArray body = webhook_body(channel, notice);
    const QByteArray type = channel.content_type.isEmpty() ? QByteArray("text/plain; charset=utf-8")
                                                           : channel.content_type.toUtf8();
    return with_retries(retry, cancel, [&](bool& again) -> QString {
        const HttpResponse r = http.post(channel.url.toUtf8(), body, type, cancel);
        if (r.ok)
            return {};
        // Status 0 means no answer came; 5xx and 429 are tried again, while any other answer, such
        // as 404, ends the loop.
        again = r.status == 0 || r.status >= 500 || r.status == 429;
        return r.error.isEmpty() ? QStringLiteral("HTTP %1").arg(r.status) : r.error;
    });
}

SendResult send_mail_notice(const MailChannel& channel, const PriceNotice& notice, qint64 now_ms,
                            const RetryPolicy& retry, const std::atomic_bool* cancel)
{
    MailServer server;
    server.host = channel.server;
    server.port = channel.port;
    server.starttls = channel.starttls;
    server.user = channel.user;
    // The keyring is asked here, on the sender's thread, and only for a login.
    server.password = channel.user.isEmpty() ? channel.password : mail_password(channel.password);
    server.timeout_s = channel.timeout_s;
    MailMessage message;
    message.from = channel.from;
    message.to = channel.to;
    message.subject = mail_subject(notice);
    // The link, when there is one, follows the body after a blank line.
    message.body = notice.body + (notice.link.isEmpty() ? QString() : QStringLiteral("\n\n") + notice.link);
    return with_retries(retry, cancel, [&](bool& again) -> QString {
        const MailResult r = send_mail(server, message, now_ms);
        // Errors beginning "not a mail address" or "no " end the loop at once; every other failure
        // is tried again under the policy.
        again = !r.ok && !r.error.startsWith(QLatin1String("not a mail address")) &&
                !r.error.startsWith(QLatin1String("no "));
        return r.ok ? QString() : r.error;
    });
}

} // namespace hh
