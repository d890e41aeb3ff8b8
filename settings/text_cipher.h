#pragma once
// The reversible text cipher of every settings value: a chained byte cipher over the
// GBK bytes of the text, started from a random byte and written as hexadecimal digits.
#include <QString>
#include <stdexcept>

namespace hh {

class CipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An empty key means fallback_key. Output: 2 * (bytes + 1) upper-case hex digits.
QString encrypt_str(const QString& text, const QString& key, const QString& fallback_key);
// Accepts upper- and lower-case digits; throws CipherError on a pair that is not hexadecimal.
QString decrypt_str(const QString& text, const QString& key, const QString& fallback_key);

// The byte-level forms, for callers (and tests) that care about exact bytes.
QByteArray encrypt_bytes(const QByteArray& plain, const QByteArray& key, int start);
QByteArray decrypt_bytes(const QString& cipher, const QByteArray& key);

} // namespace hh
