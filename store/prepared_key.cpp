#include "store/prepared_key.h"

#include <QFile>
#include <QFileInfo>

// The one-block SHA-1 context and its block function are what make the derivation cheap
// (see pbkdf2_hmac_sha1); OpenSSL 3 marks them deprecated in favour of EVP, whose
// per-round copies are the cost.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>

namespace hh {

namespace {

// How the engine derives a file's key from its password, for the files it makes by
// default (its 3.x format, which hhmd.dat is in): PBKDF2 with HMAC-SHA1, 64,000 rounds,
// over the 16 bytes of salt that open the file, to a 256-bit key. A file made with other
// settings does not open with this key, and the open falls back to keying with the
// password, so the worst a mismatch costs is time.
constexpr int kSaltBytes = 16;
constexpr int kRounds = 64000;
constexpr int kKeyBytes = 32;

QByteArray derive_statement(const QByteArray& password, const QByteArray& salt)
{
    if (salt.size() != kSaltBytes)
        return {};
    QByteArray key = pbkdf2_hmac_sha1(password, salt, kRounds, kKeyBytes);
    QByteArray statement = raw_key_statement(key.toHex());
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    return statement;
}

// One HMAC-SHA1 from the keyed inner and outer states, in ctx (the caller cleanses it);
// out may be the message.
void hmac_sha1(const SHA_CTX& inner, const SHA_CTX& outer, SHA_CTX& ctx, const unsigned char* message, size_t size,
               unsigned char* out)
{
    ctx = inner;
    SHA1_Update(&ctx, message, size);
    SHA1_Final(out, &ctx);
    ctx = outer;
    SHA1_Update(&ctx, out, SHA_DIGEST_LENGTH);
    SHA1_Final(out, &ctx);
}

// The SHA-1 state's five words, big-endian, as the digest.
void put_digest(const SHA_CTX& ctx, unsigned char* out)
{
    const SHA_LONG words[5] = {ctx.h0, ctx.h1, ctx.h2, ctx.h3, ctx.h4};
    for (int i = 0; i < 5; ++i) {
        out[4 * i] = static_cast<unsigned char>(words[i] >> 24);
        out[4 * i + 1] = static_cast<unsigned char>(words[i] >> 16);
        out[4 * i + 2] = static_cast<unsigned char>(words[i] >> 8);
        out[4 * i + 3] = static_cast<unsigned char>(words[i]);
    }
}

// HMAC-SHA1 of a digest-sized message (every round after the first): after a keyed pad
// both the message and the inner digest fill exactly one padded block, so each half is
// one run of the block function on a block whose padding and length are written once.
// block holds that padding; message and out may be the same.
void hmac_sha1_of_digest(const SHA_CTX& inner, const SHA_CTX& outer, SHA_CTX& ctx, unsigned char* block,
                         const unsigned char* message, unsigned char* out)
{
    std::copy(message, message + SHA_DIGEST_LENGTH, block);
    ctx = inner;
    SHA1_Transform(&ctx, block);
    put_digest(ctx, block);
    ctx = outer;
    SHA1_Transform(&ctx, block);
    put_digest(ctx, out);
}

// OpenSSL builds its table of algorithms the first time one is asked for by name (some
// eight million instructions). The engine asks for its cipher, HMAC and key derivation
// when the file is first read, on the window's thread; asking for the same here, once,
// leaves that table made. Nothing is kept: the inputs are constants.
void warm_engine_crypto()
{
    unsigned char key[32] = {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    PKCS5_PBKDF2_HMAC_SHA1("", 0, key, 16, 2, int(sizeof key), key);
    HMAC(EVP_sha1(), key, int(sizeof key), key, sizeof key, digest, &digest_size);
    if (EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new()) {
        EVP_CipherInit_ex(cipher, EVP_get_cipherbyname("aes-256-cbc"), nullptr, key, key, 0);
        EVP_CIPHER_CTX_free(cipher);
    }
}

bool all_hex(const QByteArray& text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return !text.isEmpty();
}

} // namespace

QByteArray pbkdf2_hmac_sha1(const QByteArray& password, const QByteArray& salt, int rounds, int key_bytes)
{
    // The HMAC key's inner and outer pads are hashed once and their states copied for each
    // round: two SHA-1 blocks a round, no allocation. OpenSSL's own PBKDF2 (through EVP)
    // copies and frees a context per round, three to four times the cost of the hashing;
    // SHA1_Update and SHA1_Final on a digest-sized message about double it.
    constexpr int kBlock = 64;
    std::array<unsigned char, kBlock> pad{};
    if (password.size() > kBlock)
        SHA1(reinterpret_cast<const unsigned char*>(password.constData()), size_t(password.size()), pad.data());
    else
        std::copy(password.begin(), password.end(), pad.begin());
    SHA_CTX inner;
    SHA_CTX outer;
    SHA_CTX ctx;
    for (unsigned char& c : pad)
        c ^= 0x36;
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad.data(), pad.size());
    for (unsigned char& c : pad)
        c ^= 0x36 ^ 0x5c;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad.data(), pad.size());
    OPENSSL_cleanse(pad.data(), pad.size());

    QByteArray key;
    std::array<unsigned char, SHA_DIGEST_LENGTH> u{};
    std::array<unsigned char, SHA_DIGEST_LENGTH> t{};
    // A digest after the 64 bytes of a pad: the 0x80 that ends it, zeros, and the length
    // in bits, big-endian, in the last two bytes.
    std::array<unsigned char, kBlock> padded{};
    constexpr unsigned bits = (kBlock + SHA_DIGEST_LENGTH) * 8;
    padded[SHA_DIGEST_LENGTH] = 0x80;
    padded[kBlock - 2] = static_cast<unsigned char>(bits >> 8);
    padded[kBlock - 1] = static_cast<unsigned char>(bits & 0xff);
    for (quint32 block = 1; key.size() < key_bytes; ++block) {
        // U1 = HMAC(salt || block number, big-endian)
        QByteArray first = salt;
        for (int shift : {24, 16, 8, 0})
            first.append(char((block >> shift) & 0xff));
        hmac_sha1(inner, outer, ctx, reinterpret_cast<const unsigned char*>(first.constData()), size_t(first.size()),
                  u.data());
        t = u;
        for (int round = 1; round < rounds; ++round) {
            hmac_sha1_of_digest(inner, outer, ctx, padded.data(), u.data(), u.data());
            for (size_t i = 0; i < t.size(); ++i)
                t[i] ^= u[i];
        }
        key.append(reinterpret_cast<const char*>(t.data()), int(std::min<qsizetype>(t.size(), key_bytes - key.size())));
    }
    OPENSSL_cleanse(u.data(), u.size());
    OPENSSL_cleanse(t.data(), t.size());
    OPENSSL_cleanse(padded.data(), padded.size());
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&ctx, sizeof ctx);
    return key;
}

QByteArray raw_key_statement(const QByteArray& hex)
{
    // The literal holds hex digits only; anything else is no key.
    if (!all_hex(hex))
        return {};
    return "PRAGMA key = \"x'" + hex + "'\"";
}

PreparedKey PreparedKey::start(const QString& path, const QString& password, KeyKeeper keeper)
{
    PreparedKey prepared;
    // Only a plain file is read: opening a named pipe would wait for a writer. Anything
    // else is the open's to report.
    QByteArray salt;
    if (QFileInfo(path).isFile()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            salt = file.read(kSaltBytes);
    }
    if (!keeper && salt.size() != kSaltBytes) {
        std::promise<Result> none;
        none.set_value({});
        prepared.pending_ = none.get_future();
        return prepared;
    }
    prepared.pending_ = std::async(std::launch::async, [keeper = std::move(keeper), password = password.toUtf8(), salt] {
        Result r;
        if (keeper) {
            r.kept = keeper();
            r.statement = raw_key_statement(r.kept.hex);
        }
        if (r.statement.isEmpty())
            r.statement = derive_statement(password, salt);
        warm_engine_crypto();
        return r;
    });
    return prepared;
}

PreparedKey PreparedKey::kept(const QByteArray& hex)
{
    PreparedKey prepared;
    std::promise<Result> ready;
    ready.set_value({raw_key_statement(hex), {hex, {}}});
    prepared.pending_ = ready.get_future();
    return prepared;
}

PreparedKey::Result& PreparedKey::result()
{
    if (!result_)
        result_ = pending_.valid() ? pending_.get() : Result{};
    return *result_;
}

QByteArray PreparedKey::take_statement()
{
    return std::exchange(result().statement, QByteArray());
}

KeptKey PreparedKey::kept_key()
{
    return result().kept;
}

} // namespace hh
