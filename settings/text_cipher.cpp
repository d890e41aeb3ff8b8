/*
 * Enciphers settings text by converting it to GBK bytes. Each byte is added to the previous cipher
 * byte modulo 255 and XORed with the key taken cyclically, and the output is the random start byte
 * followed by every cipher byte, each as two upper-case hex digits. Deciphering replays the same
 * chain backwards. An empty key falls back to the second key.
 */
#include "text_cipher.h"

#include "platform/text_codec.h"

#include <QRandomGenerator>

namespace hh {
namespace {

int hex_digit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Throws CipherError when either digit is missing or not hexadecimal, so empty text fails at the
// start pair.
int read_pair(const QString& text, int at)
{
    const int hi = at < text.size() ? hex_digit(text[at]) : -1;
    const int lo = at + 1 < text.size() ? hex_digit(text[at + 1]) : -1;
    if (hi < 0 || lo < 0)
        throw CipherError(QStringLiteral("“%1”不是有效的十六进制数，设置值无法解密")
                              .arg(text.mid(at, 2))
                              .toStdString());
    return hi * 16 + lo;
}

QByteArray effective_key(const QString& key, const QString& fallback_key)
{
    return to_gbk(key.isEmpty() ? fallback_key : key);
}

} // namespace

QByteArray encrypt_bytes(const QByteArray& plain, const QByteArray& key, int start)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(2 * (plain.size() + 1));
    auto put = [&](int v) {
        out.append(digits[(v >> 4) & 0xF]);
        out.append(digits[v & 0xF]);
    };
    int prev = start & 0xFF;
    put(prev);
    for (int i = 0; i < plain.size(); ++i) {
        const int p = static_cast<unsigned char>(plain[i]);
        // Example: prev 90 and byte 49 give 139; XOR with a key byte of 75 gives 192, written C0,
        // which becomes prev for the next byte.
        int v = (prev + p) % 255;  // 255, not 256: stored rows depend on it
        if (!key.isEmpty())
            v ^= static_cast<unsigned char>(key[i % key.size()]);
        put(v);
        prev = v;
    }
    return out;
}

QByteArray decrypt_bytes(const QString& cipher, const QByteArray& key)
{
    QByteArray out;
    int prev = read_pair(cipher, 0);
    // A lone last digit of an odd-length text belongs to no pair and is ignored.
    for (int q = 2, i = 0; q + 1 < cipher.size(); q += 2, ++i) {
        const int cur = read_pair(cipher, q);
        int c = cur;
        if (!key.isEmpty())
            c ^= static_cast<unsigned char>(key[i % key.size()]);
        // Undoes the modulo-255 sum once the key is removed. With prev 170 and c 0 (from 170 + 85
        // = 255), this gives 0 - 170 + 255 = 85.
        const int p = c > prev ? c - prev : c - prev + 255;
        out.append(static_cast<char>(p));
        // Chains on the cipher byte as read, before the key is removed, matching encrypt_bytes.
        prev = cur;
    }
    return out;
}

QString encrypt_str(const QString& text, const QString& key, const QString& fallback_key)
{
    // A random start byte makes the same text encipher differently each time.
    const int start = int(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(encrypt_bytes(to_gbk(text), effective_key(key, fallback_key), start));
}

QString decrypt_str(const QString& text, const QString& key, const QString& fallback_key)
{
    return from_gbk(decrypt_bytes(text, effective_key(key, fallback_key)));
}

} // namespace hh
