#pragma once
// The owners of libcurl's handles: an easy handle and a string list (headers, mail
// recipients), each freed once by its owner. The HTTP client and the mail sender use them.
#include "platform/curl_library.h"
#include "platform/http_client.h"

#include <QByteArray>

#include <new>

namespace hh {

class CurlEasy {
public:
    CurlEasy() : handle_(curl_library().easy_init())
    {
        if (!handle_)
            throw HttpError("libcurl cannot create a transfer handle");
    }
    ~CurlEasy() { curl_library().easy_cleanup(handle_); }
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;
    CURL* get() const { return handle_; }

private:
    CURL* handle_;
};

class CurlHeaders {
public:
    CurlHeaders() = default;
    ~CurlHeaders()
    {
        if (list_)
            curl_library().slist_free_all(list_);
    }
    CurlHeaders(const CurlHeaders&) = delete;
    CurlHeaders& operator=(const CurlHeaders&) = delete;
    void append(const QByteArray& line)
    {
        curl_slist* grown = curl_library().slist_append(list_, line.constData());
        if (!grown)
            throw std::bad_alloc();
        list_ = grown;
    }
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

} // namespace hh
