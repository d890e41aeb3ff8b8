#include "outbound_links.h"

namespace hh {
namespace {

QString http(const QString& host)
{
    return QStringLiteral("http://") + host + QLatin1Char('/');
}

// Dangdang takes its return address with ":" and "/" escaped and no "/" at the end.
QString dangdang_backurl(QString home)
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

QString with_trailing_slash(QString home)
{
    if (!home.endsWith('/'))
        home += '/';
    return home;
}

} // namespace

QString outbound_address(OutboundLink link, const AppSettings& s)
{
    switch (link) {
    case OutboundLink::Directory:
        return http(s.value("directory_host"));
    case OutboundLink::Site:
        return http(s.service_host());
    case OutboundLink::Feedback:
        return http(s.service_host()) + QStringLiteral("contact.html");
    case OutboundLink::Taobao:
        return http(s.value("taobao_host")) + QStringLiteral("go/chn/tbk_channel/channelcode.php?pid=") +
               s.value("entry_pid_taobao") + QStringLiteral("&eventid=101329");
    case OutboundLink::Tmall:
        return http(s.value("tmall_host")) + QStringLiteral("go/chn/tbk_channel/tmall_new.php?pid=") +
               s.value("entry_pid_taobao") + QStringLiteral("&eventid=101334");
    case OutboundLink::Jd:
        return http(s.value("jd_click_host")) + QStringLiteral("JdClick/?unionId=") + s.value("entry_union_jd") +
               QStringLiteral("&t=1&to=") + with_trailing_slash(s.value("jd_home"));
    case OutboundLink::Dangdang:
        return http(s.value("dangdang_host")) + QStringLiteral("transfer.php?from=") +
               s.value("entry_from_dangdang") + QStringLiteral("&ad_type=10&sys_id=1&backurl=") +
               dangdang_backurl(s.value("dangdang_home"));
    case OutboundLink::Amazon:
        return http(s.value("amazon_host")) + QStringLiteral("?_encoding=UTF8&tag=") + s.value("entry_tag_amazon") +
               QStringLiteral("&linkCode=ur2&camp=536&creative=3200");
    case OutboundLink::Vancl:
        return http(s.value("vancl_host")) + QStringLiteral("?source=") + s.value("entry_source_vancl") +
               QStringLiteral("&sourcesuninfo=ad-0-4-0-0");
    case OutboundLink::Suning:
        return http(s.value("suning_host")) + QStringLiteral("aas/open/vistorAd.action?userId=") +
               s.value("entry_user_suning") +
               QStringLiteral("&webSiteId=0&adInfoId=00&adBookId=0&vistURL=") +
               without_trailing_slash(s.value("suning_home"));
    case OutboundLink::Yihaodian:
        return http(s.value("yihaodian_host")) + QStringLiteral("?tracker_u=") + s.value("entry_tracker_yihaodian");
    }
    return {};
}

} // namespace hh
