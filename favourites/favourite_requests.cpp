/*
 * Sends the service requests that add or delete a favourite and reports whether each was accepted.
 * add and remove build the address from the service host and the account as they are at the moment
 * of the call, and hand it to send. send gives each request a PageHolder of its own, counts it as
 * in flight, and on completion decides acceptance, drops the loader, runs the caller's answer and
 * then emits answered.
 */
#include "favourite_requests.h"

#include "platform/guarded.h"
#include "platform/page_holder.h"
#include "settings/app_settings.h"
#include "settings/http_options.h"
#include "settings/service_address.h"
#include "settings/session.h"
#include "settings/settings_row.h"

namespace hh {

FavouriteRequests::FavouriteRequests(const AppSettings& settings, const Session& session, QObject* parent)
    : QObject(parent), settings_(settings), session_(session), options_(page_http_options(settings))
{
}

bool FavouriteRequests::accepted(bool from_server, const QString& page)
{
    // A plain substring test: "RESULT=OK" anywhere in the page is enough, while "RESULT=FAIL" or
    // an error page is not. A page the loader made itself fails on from_server even if it held
    // that text.
    return from_server && page.contains(QLatin1String("RESULT=OK"));
}

void FavouriteRequests::add(const QString& offer, Answer answer)
{
    send(address::add_favourite(settings_.service_host(), session_.acct_user, session_.acct_pass, offer),
         std::move(answer));
}

void FavouriteRequests::remove(const QString& favourite_id, Answer answer)
{
    // The listing's cells may carry stray tabs or line ends around the id.
    send(address::delete_favourite(settings_.service_host(), session_.acct_user, session_.acct_pass,
                                   trim_controls(favourite_id)),
         std::move(answer));
}

void FavouriteRequests::send(const QByteArray& url, Answer answer)
{
    auto* loader = new PageHolder(options_, this);
    // The answer is moved into this connection, so each loader owns the callback for its one
    // request, and a later request cannot replace an earlier one's answer.
    connect(loader, &PageHolder::document_complete, this, [this, loader, answer = std::move(answer)](bool from_server) {
        const bool ok = accepted(from_server, loader->text().text());
        // Its worker is idle now; it is joined when the event loop deletes it.
        loader->deleteLater();
        // Decremented before the answer runs, so the answer and any listener of answered already
        // see a count without this request.
        --in_flight_;
        guarded([&] { answer(ok); });
        emit answered(ok);
    });
    // Counted before navigate, so in_flight() includes the request as soon as add or remove
    // returns.
    ++in_flight_;
    loader->navigate(url);
}

} // namespace hh
