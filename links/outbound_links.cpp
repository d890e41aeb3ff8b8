#include "outbound_links.h"

namespace hh {
namespace {

// The host setting is inserted as is, with nothing added but the scheme; the trailing slash lets
// each case append its path directly.
QString http_root(const QString& host)
{
    return QStringLiteral("http://") + host + QLatin1Char('/');
}

// Dangdang takes its return address with ":" and "/" escaped and no "/" at the end.
QString dangdang_return_address(QString home)
{
    while (home.endsWith('/'))
        home.chop(1);
    return home.replace(':', QLatin1String("%3A")).replace('/', QLatin1String("%2F"));
}

QString without_trailing_slash(QString home)
{
    while (home.endsWith('/'))
        home.chop(1);
    return home;
}

// Adds a slash only when none is there, so a home already ending in one is kept unchanged.
QString with_trailing_slash(QString home)
{
    if (!home.endsWith('/'))
        home += '/';
    return home;
}

} // namespace

// Apart from the two normalized home addresses, setting values are spliced into the query without
// any encoding, so an empty setting leaves an empty parameter.
QString outbound_address(OutboundLink link, const AppSettings& settings)
{
    switch (link) {
    case OutboundLink::Directory:
        return http_root(settings.value("directory_host"));
    case OutboundLink::Site:
        return http_root(settings.service_host());
    case OutboundLink::Feedback:
        return http_root(settings.service_host()) + QStringLiteral("contact.html");
    case OutboundLink::Taobao:
        return http_root(settings.value("taobao_host")) +
               QStringLiteral("go/chn/tbk_channel/channelcode.php?pid=") + settings.value("entry_pid_taobao") +
               QStringLiteral("&eventid=101329");
    case OutboundLink::Tmall:
        return http_root(settings.value("tmall_host")) + QStringLiteral("go/chn/tbk_channel/tmall_new.php?pid=") +
               settings.value("entry_pid_taobao") + QStringLiteral("&eventid=101334");
    case OutboundLink::Jd:
        return http_root(settings.value("jd_click_host")) + QStringLiteral("JdClick/?unionId=") +
               settings.value("entry_union_jd") + QStringLiteral("&t=1&to=") +
               with_trailing_slash(settings.value("jd_home"));
    case OutboundLink::Dangdang:
        return http_root(settings.value("dangdang_host")) + QStringLiteral("transfer.php?from=") +
               settings.value("entry_from_dangdang") + QStringLiteral("&ad_type=10&sys_id=1&backurl=") +
               dangdang_return_address(settings.value("dangdang_home"));
    case OutboundLink::Amazon:
        return http_root(settings.value("amazon_host")) + QStringLiteral("?_encoding=UTF8&tag=") +
               settings.value("entry_tag_amazon") + QStringLiteral("&linkCode=ur2&camp=536&creative=3200");
    case OutboundLink::Vancl:
        return http_root(settings.value("vancl_host")) + QStringLiteral("?source=") +
               settings.value("entry_source_vancl") + QStringLiteral("&sourcesuninfo=ad-0-4-0-0");
    case OutboundLink::Suning:
        return http_root(settings.value("suning_host")) + QStringLiteral("aas/open/vistorAd.action?userId=") +
               settings.value("entry_user_suning") +
               QStringLiteral("&webSiteId=0&adInfoId=00&adBookId=0&vistURL=") +
               without_trailing_slash(settings.value("suning_home"));
    case OutboundLink::Yihaodian:
        return http_root(settings.value("yihaodian_host")) + QStringLiteral("?tracker_u=") +
               settings.value("entry_tracker_yihaodian");
    }
    // Reached only for a value outside the enumerators, which gives an empty address.
    return {};
}

} // namespace hh
