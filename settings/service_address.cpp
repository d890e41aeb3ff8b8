/*
 * Builds every service and version address by appending a path and a query to base(). base() turns
 * the configured host into a scheme, the host and one trailing slash. Each query value goes
 * through percent_encode_gbk. Most results are bytes for the HTTP client; the three pages opened
 * in the visible browser come back as QString.
 */
#include "service_address.h"

#include "platform/text_codec.h"

namespace hh::address {
namespace {

// A host given as https://HOST[:PORT] is reached over TLS; a plain HOST[:PORT] (or
// http://HOST[:PORT]) over HTTP, as before.
QByteArray base(const QString& host)
{
    QString given = host.trimmed();
    // Trailing slashes are dropped so that exactly one separates host and path: "HOST//" becomes
    // "HOST".
    while (given.endsWith(QLatin1Char('/')))
        given.chop(1);
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
        if (given.startsWith(scheme, Qt::CaseInsensitive))
            return QByteArray(scheme.data(), scheme.size()) + given.mid(scheme.size()).toUtf8() + "/";
    }
    // A host given without a scheme is reached over plain HTTP.
    return "http://" + given.toUtf8() + "/";
}

QByteArray encoded(const QString& value)
{
    return percent_encode_gbk(value);
}

} // namespace

QByteArray random_user(const QString& service_host)
{
    return base(service_host) + "RandomUser.aspx";
}

QByteArray version_page(const QString& version_host, const QString& version_text)
{
    // The version text is encoded into the page's file name, as in "Ver/Ver<text>.html".
    return base(version_host) + "Ver/Ver" + encoded(version_text) + ".html";
}

QByteArray list_all(const QString& service_host, const QString& word, const QString& user, const QString& pass)
{
    // The account's user and password travel in the query of every account request.
    return base(service_host) + "ListAll.aspx?word=" + encoded(word) + "&u=" + encoded(user) + "&p=" + encoded(pass);
}

QByteArray my_favourites(const QString& service_host, const QString& user, const QString& pass, bool price_drops)
{
    QByteArray url = base(service_host) + "ListAllMyFav.aspx?u=" + encoded(user) + "&p=" + encoded(pass);
    // Without price_drops the same page lists every favourite.
    if (price_drops)
        url += "&d=down";
    return url;
}

QByteArray add_favourite(const QString& service_host, const QString& user, const QString& pass,
                         const QString& offer_number)
{
    // Adding and removing both use OpFav.aspx: "i" names an offer to add, and "uf" names a
    // favourite to remove.
    return base(service_host) + "OpFav.aspx?u=" + encoded(user) + "&p=" + encoded(pass) + "&i=" + encoded(offer_number);
}

QByteArray delete_favourite(const QString& service_host, const QString& user, const QString& pass,
                            const QString& favourite_id)
{
    return base(service_host) + "OpFav.aspx?u=" + encoded(user) + "&p=" + encoded(pass) + "&uf=" +
           encoded(favourite_id);
}

QString comparison_page(const QString& service_host, const QString& product_name)
{
    // The address is converted from the bytes it was built as into the text the browser is given.
    return QString::fromLatin1(base(service_host) + "list.aspx?k=" + encoded(product_name));
}

QString site_root(const QString& service_host)
{
    // The home page is the bare base, with its trailing slash.
    return QString::fromUtf8(base(service_host));
}

QString contact_page(const QString& service_host)
{
    return QString::fromUtf8(base(service_host) + "contact.html");
}

QByteArray price_history(const QString& service_host, const QString& offer_number)
{
    return base(service_host) + "PriceHistory.aspx?i=" + encoded(offer_number);
}

} // namespace hh::address
