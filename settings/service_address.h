#pragma once
// Every address the client forms on the service host and the version host. Each value
// put into a query is percent-encoded as GBK bytes, so "&", "#", "%", "+", blanks and
// Chinese characters reach the service as the value itself.
#include <QByteArray>
#include <QString>

namespace hh::address {

QByteArray random_user(const QString& service_host);                                   // 1
QByteArray version_page(const QString& version_host, const QString& ver_text);          // 2
QByteArray list_all(const QString& service_host, const QString& word,
                    const QString& user, const QString& pass);                          // 3
QByteArray my_favourites(const QString& service_host, const QString& user,
                         const QString& pass, bool price_drops);                        // 4, 5
QByteArray add_favourite(const QString& service_host, const QString& user,
                         const QString& pass, const QString& bh);                       // 6
QByteArray delete_favourite(const QString& service_host, const QString& user,
                            const QString& pass, const QString& ufid);                  // 7
QString comparison_page(const QString& service_host, const QString& cpmc);              // 8
QString site_root(const QString& service_host);                                         // 9
QString contact_page(const QString& service_host);                                      // 10

} // namespace hh::address
