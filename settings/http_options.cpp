#include "http_options.h"

#include "settings/app_settings.h"

namespace hh {

HttpOptions page_http_options(const AppSettings& settings)
{
    HttpOptions options;
    options.connect_timeout_s = settings.connect_timeout_s();
    options.stall_timeout_s = settings.stall_timeout_s();
    options.total_timeout_s = settings.download_timeout_s();
    options.max_bytes = settings.page_max_bytes();
    return options;
}

HttpOptions picture_http_options(const AppSettings& settings)
{
    return picture_http_options(settings.connect_timeout_s(), settings.stall_timeout_s(), settings.download_timeout_s(),
                                settings.picture_max_bytes());
}

} // namespace hh
