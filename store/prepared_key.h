#pragma once
// The key of hhmd.dat worked out before the file is opened. Deriving it from the password
// (tens of thousands of hash rounds) is most of what opening the file costs, and asking
// the keyring for a key kept there is a round trip on the session bus, so both run on a
// thread of its own while the caller builds its window. That thread only computes and
// asks: the file's salt is read before it starts, and it never opens or touches the
// database.
#include <QByteArray>
#include <QString>

#include <functional>
#include <future>
#include <optional>

namespace hh {

// A key kept outside the file: 64 hex digits, used as the file's key as they are.
struct KeptKey {
    QByteArray hex;    // empty when there is none
    QString problem;   // why there is none, when the keeper could not be asked
};

class PreparedKey {
public:
    using KeyKeeper = std::function<KeptKey()>;
    // Reads the salt at the head of the file at path, then on the worker asks keeper (when
    // given) for the kept key; without one it derives the key from the password. A file
    // whose salt cannot be read gets no derived key; opening then keys with the password
    // as before and reports the file's fault.
    static PreparedKey start(const QString& path, const QString& password, KeyKeeper keeper = {});
    // A key already known: the statement for the kept key's hex digits.
    static PreparedKey kept(const QByteArray& hex);
    PreparedKey(PreparedKey&&) noexcept = default;
    PreparedKey& operator=(PreparedKey&&) noexcept = default;
    // Waits for the worker: it must not outlive what it was started for.
    ~PreparedKey() = default;

    // The keying statement, waiting for it if need be; empty when there is none or it
    // was taken before.
    QByteArray take_statement();
    // What the keeper answered (waiting for it if need be); empty when none was asked.
    KeptKey kept_key();

private:
    struct Result {
        QByteArray statement;
        KeptKey kept;
    };
    PreparedKey() = default;
    Result& result();
    std::future<Result> pending_;
    std::optional<Result> result_;
};

// The statement that keys a connection with a kept key as it is: no derivation in the
// engine. hex must hold hex digits only.
QByteArray raw_key_statement(const QByteArray& hex);

// PBKDF2 with HMAC-SHA1 (RFC 8018): key_bytes of key from the password and salt, as the
// engine derives a file's key from its password.
QByteArray pbkdf2_hmac_sha1(const QByteArray& password, const QByteArray& salt, int rounds, int key_bytes);

} // namespace hh
