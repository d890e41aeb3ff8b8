#include "service/tls_context.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace hh::service {
namespace {

// OpenSSL's reasons, queued by the failed call, as one line; the queue is left empty.
std::string openssl_reasons()
{
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty())
            text += "; ";
        text += buffer;
    }
    return text.empty() ? "unknown reason" : text;
}

// Opening it ourselves first gives "No such file or directory" instead of a line of
// library codes.
void readable(const std::string& file, const char* what)
{
    if (file.empty())
        throw TlsSetupError(std::string("no ") + what + " file given");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw TlsSetupError(std::string("cannot read the ") + what + " " + file + ": " + std::strerror(errno));
}

} // namespace

void TlsContext::Free::operator()(ssl_ctx_st* ctx) const
{
    SSL_CTX_free(ctx);
}

TlsContext::TlsContext(const std::string& cert_file, const std::string& key_file)
{
    readable(cert_file, "certificate");
    readable(key_file, "private key");
    ERR_clear_error();
    ctx_.reset(SSL_CTX_new(TLS_server_method()));
    if (!ctx_)
        throw TlsSetupError("cannot set up TLS: " + openssl_reasons());
    SSL_CTX* ctx = ctx_.get();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Answers are written from a buffer that may move between tries, in parts when the
    // client reads slowly.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
    if (SSL_CTX_use_certificate_chain_file(ctx, cert_file.c_str()) != 1)
        throw TlsSetupError("the certificate " + cert_file + " is not a PEM certificate OpenSSL can use: " +
                            openssl_reasons());
    // Read apart from its use, so a key that is none and a key of another certificate
    // are told apart.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(nullptr, &EVP_PKEY_free);
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(key_file.c_str(), "r"), &BIO_free);
        if (in)
            key.reset(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr));
    }
    if (!key)
        throw TlsSetupError("the private key " + key_file + " is not a PEM key OpenSSL can use: " + openssl_reasons());
    if (SSL_CTX_use_PrivateKey(ctx, key.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1)
        throw TlsSetupError("the private key " + key_file + " does not belong to the certificate " + cert_file + ": " +
                            openssl_reasons());
}

TlsContext::~TlsContext() = default;

} // namespace hh::service
