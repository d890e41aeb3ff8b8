/*
 * Loads pages on a worker thread and hands them back: navigate stamps each request with a fresh
 * token, load downloads and captures the page or builds an error page, and deliver, queued to the
 * holder's thread, keeps the result only while its token is current. A newer navigate or stop
 * raises the token, so older results are dropped even if already posted.
 */
#include "page_holder.h"

#include "page_capture.h"
#include "text_codec.h"

#include <QMetaObject>

namespace hh {

namespace {

QString captured_error_page(const QString& url, const QString& reason)
{
    // The error page goes through the same capture as a server page, with a UTF-8 header, so
    // readers see it in the same line framing.
    return capture_page(error_page(url, reason).toUtf8(), "text/html; charset=utf-8");
}

} // namespace

// When options.max_bytes is 0 or less, the 5 MiB default of PageLimits stays.
PageHolder::PageHolder(const HttpOptions& options, QObject* parent, PageReading reading)
    : QObject(parent), client_(options), reading_(reading)
{
    // The page is cut off at the same size while it arrives.
    if (options.max_bytes > 0)
        limits_.max_bytes = options.max_bytes;
}

PageHolder::~PageHolder() = default;

void PageHolder::navigate(const QByteArray& url)
{
    ++token_;
    last_url_ = url;
    worker_.post([this, token = token_, url] { load(token, url); });
}

void PageHolder::load(quint64 token, const QByteArray& url)
{
    HttpResponse response;
    try {
        response = client_.get(url, worker_.cancel_flag());
    } catch (const std::exception& e) {
        response.error = QString::fromUtf8(e.what());
    }
    // Superseded loads are never reported, so they are not captured either.
    if (worker_.superseded())
        return;

    QString captured;
    bool from_server = response.ok;
    QString failure = failure_text(response);
    try {
        if (response.ok) {
            captured = reading_ == PageReading::TableRows
                ? capture_table_rows(response.body, response.content_type, limits_)
                : capture_page(response.body, response.content_type, limits_);
        } else {
            captured = captured_error_page(redacted(decode_text(url, {})), response.error);
        }
    } catch (const PageRefused& e) {
        // A refused page does not count as from the server, and its refusal message becomes the
        // failure shown to the user.
        from_server = false;
        failure = QString::fromUtf8(e.what());
        captured = captured_error_page(decode_text(url, {}), failure);
    } catch (const std::exception& e) {
        from_server = false;
        captured = captured_error_page(redacted(decode_text(url, {})), redacted(QString::fromUtf8(e.what())));
    }
    // Capture can take long, so this is checked again and a superseded result is not posted.
    if (worker_.superseded())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, token, captured = std::move(captured), failure = std::move(failure), from_server] {
            deliver(token, captured, failure, from_server);
        },
        Qt::QueuedConnection);
}

void PageHolder::deliver(quint64 token, const QString& captured, const QString& failure, bool from_server)
{
    if (token != token_)
        return;
    // set_text clears the failure, so the failure has to be set after it, not before.
    text_.set_text(captured);
    text_.set_failure(failure);
    last_from_server_ = from_server;
    emit document_complete(from_server);
}

QString error_page(const QString& url, const QString& reason)
{
    // The body carries an attribute, so no reader mistakes this page for an account page.
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><title>无法显示此网页</title></head>"
                          "<body class=\"error-page\"><h1>无法显示此网页</h1>"
                          "<p>无法打开地址: %1</p><p>原因: %2</p>"
                          "<p>请检查网络连接，然后刷新或重新搜索。</p></body></html>")
        .arg(url.toHtmlEscaped(), reason.toHtmlEscaped());
}

} // namespace hh
