#pragma once
// Every address the client forms on the service host and the version host. Each value
// put into a query is percent-encoded as GBK bytes, so "&", "#", "%", "+", blanks and
// Chinese characters reach the service as the value itself.
#include <QByteArray>
#include <QString>

namespace hh::address {

// The page that hands out a new anonymous account.
QByteArray random_user(const QString& service_host);
// The page with the affiliate identifiers of this version.
QByteArray version_page(const QString& version_host, const QString& version_text);
// The search result page of a word.
QByteArray list_all(const QString& service_host, const QString& word,
                    const QString& user, const QString& pass);
// The account's favourites, or only those whose price dropped.
QByteArray my_favourites(const QString& service_host, const QString& user,
                         const QString& pass, bool price_drops);
// Makes an offer a favourite of the account.
QByteArray add_favourite(const QString& service_host, const QString& user,
                         const QString& pass, const QString& offer_number);
// Removes a favourite from the account.
QByteArray delete_favourite(const QString& service_host, const QString& user,
                            const QString& pass, const QString& favourite_id);
// Opened in the visible browser: the service's comparison page, its home page and its
// contact page.
QString comparison_page(const QString& service_host, const QString& product_name);
QString site_root(const QString& service_host);
QString contact_page(const QString& service_host);
// Every price an offer has had, one table row per price.
QByteArray price_history(const QString& service_host, const QString& offer_number);

} // namespace hh::address
