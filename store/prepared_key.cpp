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

// The statement that keys a connection with the raw key: no derivation in the engine.
// The literal holds hex digits only.
QByteArray derive_statement(const QByteArray& password, const QByteArray& salt)
{
    std::array<unsigned char, kKeyBytes> key{};
    if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                               reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), kRounds,
                               kKeyBytes, key.data()) != 1)
        return {};
    QByteArray statement = "PRAGMA key = \"x'" +
                           QByteArray::fromRawData(reinterpret_cast<const char*>(key.data()), kKeyBytes).toHex() +
                           "'\"";
    OPENSSL_cleanse(key.data(), key.size());
    return statement;
}

} // namespace

PreparedKey PreparedKey::start(const QString& path, const QString& password)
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
    if (salt.size() != kSaltBytes) {
        std::promise<QByteArray> none;
        none.set_value({});
        prepared.statement_ = none.get_future();
        return prepared;
    }
    prepared.statement_ = std::async(std::launch::async, derive_statement, password.toUtf8(), salt);
    return prepared;
}

QByteArray PreparedKey::take_statement()
{
    if (!statement_.valid())
        return {};
    return statement_.get();
}

} // namespace hh
