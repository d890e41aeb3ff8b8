#pragma once
// The request settings the client builds from its settings file: one place turns the
// configured time-outs into the options of every HTTP client and page loader.
#include "platform/http_client.h"

namespace hh {

class AppSettings;

// Page loads (search, account, version and favourites pages): redirects followed, the
// configured time-outs.
HttpOptions page_http_options(const AppSettings& settings);

// Picture downloads and favourite requests, by the window and the fetchers alike.
HttpOptions picture_http_options(const AppSettings& settings);

} // namespace hh
