#pragma once
// The eleven addresses the start page's logos and three tool buttons open for the user.
#include "settings/app_settings.h"

#include <QString>

namespace hh {

enum class OutboundLink {
    Directory,   // btn5 "网购网址"
    Site,        // btn8 "官方网站"
    Feedback,    // btn7 "用户反馈"
    Taobao,      // Image1
    Tmall,       // Image2
    Jd,          // Image3
    Dangdang,    // Image4
    Amazon,      // Image5
    Vancl,       // Image6
    Suning,      // Image7
    Yihaodian,   // Image8
};

QString outbound_address(OutboundLink link, const AppSettings& settings);

} // namespace hh
