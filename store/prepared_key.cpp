#include "store/prepared_key.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>
#include <openssl/evp.h>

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
    std::array<unsigned char, kKeyBytes> key{};
    if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                               reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), kRounds,
                               kKeyBytes, key.data()) != 1)
        return {};
    QByteArray statement = raw_key_statement(
        QByteArray::fromRawData(reinterpret_cast<const char*>(key.data()), kKeyBytes).toHex());
    OPENSSL_cleanse(key.data(), key.size());
    return statement;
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
            if (!r.statement.isEmpty())
                return r;
        }
        r.statement = derive_statement(password, salt);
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
