/*
 * Each request gets a fresh PageHolder child. When its document completes, the page is judged, the
 * loader is scheduled for deletion, and the caller's answer runs before answered is emitted.
 */
#include "favourite_requests.h"

#include "platform/guarded.h"
#include "platform/page_holder.h"

namespace hh {

FavouriteRequests::FavouriteRequests(const HttpOptions& options, QObject* parent)
    : QObject(parent), options_(options)
{
}

bool FavouriteRequests::accepted(bool from_server, const QString& page)
{
    return from_server && page.contains(QLatin1String("RESULT=OK"));
}

void FavouriteRequests::send(const QByteArray& url, Answer answer)
{
    auto* loader = new PageHolder(options_, this);
    connect(loader, &PageHolder::document_complete, this, [this, loader, answer = std::move(answer)](bool from_server) {
        const bool ok = accepted(from_server, loader->text().text());
        // Its worker is idle now; it is joined when the event loop deletes it.
        loader->deleteLater();
        // The count drops before the answer runs, so in_flight() seen from inside the answer no
        // longer includes this request.
        --in_flight_;
        guarded([&] { answer(ok); });
        emit answered(ok);
    });
    ++in_flight_;
    loader->navigate(url);
}

} // namespace hh
