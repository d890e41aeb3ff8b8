#include "page_holder.h"

#include "page_capture.h"
#include "text_codec.h"

#include <QMetaObject>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace hh {

struct PageHolder::Worker {
    Worker(const HttpOptions& options, PageReading page_reading) : client(options), reading(page_reading)
    {
        // The page is cut off at the same size while it arrives.
        if (options.max_bytes > 0)
            limits.max_bytes = options.max_bytes;
    }

    bool superseded()
    {
        std::lock_guard lock(mutex);
        return stop || has_job;
    }

    // Runs on the worker thread: one load at a time, newest request first.
    void run(PageHolder* holder)
    {
        for (;;) {
            quint64 token = 0;
            QByteArray url;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stop || has_job; });
                if (stop)
                    return;
                token = job_token;
                url = std::move(job_url);
                has_job = false;
                cancel = false;
            }

            HttpResponse response;
            try {
                response = client.get(url, &cancel);
            } catch (const std::exception& e) {
                response.error = QString::fromUtf8(e.what());
            }
            // Superseded loads are never reported, so they are not captured either.
            if (superseded())
                continue;

            QString captured;
            bool from_server = response.ok;
            QString failure = failure_text(response);
            try {
                if (response.ok) {
                    captured = reading == PageReading::TableRows
                        ? capture_table_rows(response.body, response.content_type, limits)
                        : capture_page(response.body, response.content_type, limits);
                } else {
                    captured = capture_page(error_page(redacted(decode_text(url, {})), response.error).toUtf8(),
                                            "text/html; charset=utf-8");
                }
            } catch (const PageRefused& e) {
                from_server = false;
                failure = QString::fromUtf8(e.what());
                captured = capture_page(error_page(decode_text(url, {}), failure).toUtf8(), "text/html; charset=utf-8");
            } catch (const std::exception& e) {
                from_server = false;
                captured = capture_page(
                    error_page(redacted(decode_text(url, {})), redacted(QString::fromUtf8(e.what()))).toUtf8(),
                    "text/html; charset=utf-8");
            }
            if (superseded())
                continue;
            QMetaObject::invokeMethod(
                holder,
                [holder, token, captured = std::move(captured), failure = std::move(failure), from_server] {
                    holder->deliver(token, captured, failure, from_server);
                },
                Qt::QueuedConnection);
        }
    }

    HttpClient client;
    PageReading reading;
    PageLimits limits;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool has_job = false;
    quint64 job_token = 0;
    QByteArray job_url;
    std::atomic_bool cancel{false};
    std::thread thread;
};

PageHolder::PageHolder(const HttpOptions& options, QObject* parent, PageReading reading)
    : QObject(parent), worker_(std::make_unique<Worker>(options, reading))
{
}

PageHolder::~PageHolder()
{
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stop = true;
        worker_->cancel = true;
    }
    worker_->wake.notify_one();
    if (worker_->thread.joinable())
        worker_->thread.join();
}

void PageHolder::navigate(const QByteArray& url)
{
    ++token_;
    last_url_ = url;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->job_token = token_;
        worker_->job_url = url;
        worker_->has_job = true;
        // Whatever is loading now has been superseded.
        worker_->cancel = true;
    }
    worker_->wake.notify_one();
    if (!worker_->thread.joinable())
        worker_->thread = std::thread([worker = worker_.get(), this] { worker->run(this); });
}

void PageHolder::deliver(quint64 token, const QString& captured, const QString& failure, bool from_server)
{
    if (token != token_)
        return;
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
