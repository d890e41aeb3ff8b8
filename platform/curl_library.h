#pragma once
// libcurl, opened on the first transfer instead of when the program starts. With the TLS,
// directory and Kerberos libraries it brings along, loading it took about a tenth of the
// client's start, and the first paint of the window needs none of it. Only the HTTP
// client uses it.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

namespace hh {

struct CurlLibrary {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// The library, opened and initialised once, from any thread; it stays loaded for the
// rest of the process. Throws HttpError when it cannot be loaded or initialised, and
// tries again on the next call.
const CurlLibrary& curl_library();

} // namespace hh
