#pragma once
// The eleven addresses the start page's merchant logos and three tool buttons open for
// the user. Each carries our affiliate identifiers from the settings.
#include "settings/app_settings.h"

#include <QString>

namespace hh {

enum class OutboundLink {
    Directory,   // tool button "网购网址"
    Site,        // tool button "官方网站"
    Feedback,    // tool button "用户反馈"
    // The merchant logos, left to right.
    Taobao,
    Tmall,
    Jd,
    Dangdang,
    Amazon,
    Vancl,
    Suning,
    Yihaodian,
};

QString outbound_address(OutboundLink link, const AppSettings& settings);

} // namespace hh
