#pragma once
// A page holder: a page loader paired with its text holder. Navigate returns at once,
// the load runs on a worker thread, and the completion arrives on the holder's thread.
// A newer navigate supersedes an older one: only the last is reported. A page beyond the
// limits (the options' max_bytes, PageLimits' depth) completes as an error page saying why,
// and is refused before it is parsed, so it cannot hold up the loads after it for long.
// The text holder then also says, for the user, why the page holds no answer
// (PageText::failure): too large, too deep, timed out, the service busy, no connection.
#include "page_text.h"
#include "http_client.h"
#include "latest_request_worker.h"
#include "page_capture.h"

#include <QObject>
#include <memory>

namespace hh {

// How a completed page is captured: in full (capture_page), or only its table rows
// (capture_table_rows) for a page that is one plain table, at a fraction of the cost.
enum class PageReading { Full, TableRows };

class PageHolder : public QObject {
    Q_OBJECT
public:
    explicit PageHolder(const HttpOptions& options = {}, QObject* parent = nullptr,
                        PageReading reading = PageReading::Full);
    ~PageHolder() override;

    void navigate(const QByteArray& url);
    // The page on its way, if any, is never delivered.
    void stop() { ++token_; }
    PageText& text() { return text_; }
    const PageText& text() const { return text_; }
    // The address of the last navigate, as given.
    QByteArray last_url() const { return last_url_; }
    // Whether the last completed page came from the server (false: our own error page).
    bool last_from_server() const { return last_from_server_; }

signals:
    // The text holder already holds the captured page when this is emitted.
    void document_complete(bool from_server);

private:
    // Runs on the worker thread.
    void load(quint64 token, const QByteArray& url);
    void deliver(quint64 token, const QString& captured, const QString& failure, bool from_server);

    PageText text_;
    QByteArray last_url_;
    bool last_from_server_ = false;
    quint64 token_ = 0;
    // Used on the worker thread only.
    HttpClient client_;
    const PageReading reading_;
    PageLimits limits_;
    // Last, so its thread is joined before what it uses goes.
    LatestRequestWorker worker_;
};

// The page a holder completes with when a load fails: it holds no table rows.
QString error_page(const QString& url, const QString& reason);

} // namespace hh
