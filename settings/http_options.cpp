/*
 * Builds the HttpOptions for the client's two kinds of request from AppSettings. Page loads fill
 * each field from its setting, pictures go through the four-number picture_http_options overload,
 * and both take the CA file path in the file system's byte encoding.
 */
#include "http_options.h"

#include "settings/app_settings.h"

#include <QFile>

namespace hh {

HttpOptions page_http_options(const AppSettings& settings)
{
    HttpOptions options;
    options.connect_timeout_s = settings.connect_timeout_s();
    options.stall_timeout_s = settings.stall_timeout_s();
    options.total_timeout_s = settings.download_timeout_s();
    options.max_bytes = settings.page_max_bytes();
    options.ca_file = QFile::encodeName(settings.ca_file());
    return options;
}

HttpOptions picture_http_options(const AppSettings& settings)
{
    HttpOptions options = picture_http_options(settings.connect_timeout_s(), settings.stall_timeout_s(),
                                               settings.download_timeout_s(), settings.picture_max_bytes());
    // The overload is given no CA file, so it is set here, the same way as for pages.
    options.ca_file = QFile::encodeName(settings.ca_file());
    return options;
}

} // namespace hh
