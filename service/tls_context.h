#pragma once
// The service's side of HTTPS: its certificate chain and private key, read once at start
// into one OpenSSL context that every connection's session is made from.
#include <memory>
#include <stdexcept>
#include <string>

struct ssl_ctx_st;

namespace hh::service {

// A certificate or key that cannot be used; the message names the file and the cause.
class TlsSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TlsContext {
public:
    // cert_file: PEM, the server's certificate first, then any intermediate ones;
    // key_file: its PEM private key. Throws TlsSetupError.
    TlsContext(const std::string& cert_file, const std::string& key_file);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    ssl_ctx_st* get() const { return ctx_.get(); }

private:
    struct Free {
        void operator()(ssl_ctx_st* ctx) const;
    };
    std::unique_ptr<ssl_ctx_st, Free> ctx_;
};

} // namespace hh::service
