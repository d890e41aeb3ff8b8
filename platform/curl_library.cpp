#include "platform/curl_library.h"

#include "platform/http_client.h"

#include <dlfcn.h>

namespace hh {

namespace {

// The run-time name of libcurl's ABI, unchanged since 2006.
constexpr const char* kLibraryName = "libcurl.so.4";

template <typename Function>
void resolve(void* library, const char* name, Function& slot)
{
    void* symbol = ::dlsym(library, name);
    if (!symbol)
        throw HttpError(std::string("libcurl lacks ") + name);
    slot = reinterpret_cast<Function>(symbol);
}

CurlLibrary load()
{
    // Never closed: handles made from it live until the process ends.
    void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        throw HttpError(std::string("libcurl cannot be loaded: ") + (why ? why : kLibraryName));
    }
    CurlLibrary api{};
    decltype(&::curl_global_init) global_init = nullptr;
    resolve(library, "curl_global_init", global_init);
    resolve(library, "curl_easy_init", api.easy_init);
    resolve(library, "curl_easy_cleanup", api.easy_cleanup);
    resolve(library, "curl_easy_setopt", api.easy_setopt);
    resolve(library, "curl_easy_perform", api.easy_perform);
    resolve(library, "curl_easy_getinfo", api.easy_getinfo);
    resolve(library, "curl_easy_strerror", api.easy_strerror);
    resolve(library, "curl_slist_append", api.slist_append);
    resolve(library, "curl_slist_free_all", api.slist_free_all);
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw HttpError("libcurl cannot be initialised");
    return api;
}

} // namespace

const CurlLibrary& curl_library()
{
    // A static's initialisation runs once, also with several workers asking at once, and
    // runs again next time if it threw.
    static const CurlLibrary api = load();
    return api;
}

} // namespace hh
