#include "text_codec.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <stdexcept>
#include <string>

namespace hh {

namespace {

// QString's own units, in the host's byte order, so no copy is needed on the way in.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* k_utf16 = "UTF-16LE";
#else
constexpr const char* k_utf16 = "UTF-16BE";
#endif
constexpr const char* k_gb = "GB18030";

class Iconv {
public:
    Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (valid())
            iconv_close(handle_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    // Back to the initial shift state, so a handle can be reused for a new text.
    iconv_t reset() const
    {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        return handle_;
    }

private:
    iconv_t handle_;
};

// Opening a converter loads a gconv module and allocates; every thread keeps its own
// pair because an iconv_t must not be shared between threads.
const Iconv& encoder()
{
    thread_local Iconv cd(k_gb, k_utf16);
    if (!cd.valid())
        throw std::runtime_error("iconv cannot convert UTF-16 to GB18030");
    return cd;
}

const Iconv& decoder()
{
    thread_local Iconv cd(k_utf16, k_gb);
    if (!cd.valid())
        throw std::runtime_error("iconv cannot convert GB18030 to UTF-16");
    return cd;
}

struct Encoded {
    QByteArray bytes;
    qsizetype units = 0;   // UTF-16 units consumed
};

// GB18030 encodes every Unicode scalar value; only a lone surrogate half cannot be
// encoded, and it becomes '?', which is what a GBK reader would see for it anyway.
// With max_bytes >= 0 the conversion stops before the first character that does not fit.
Encoded encode_gb(const QString& text, qsizetype max_bytes)
{
    Encoded result;
    if (text.isEmpty())
        return result;
    const qsizetype capacity = max_bytes >= 0 ? max_bytes : text.size() * 4 + 4;
    result.bytes.resize(capacity);
    iconv_t cd = encoder().reset();
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.utf16()));
    size_t in_left = size_t(text.size()) * 2;
    char* out = result.bytes.data();
    size_t out_left = size_t(capacity);
    while (in_left > 0) {
        if (iconv(cd, &in, &in_left, &out, &out_left) != size_t(-1))
            break;
        if (errno == E2BIG)
            break;
        if (errno != EILSEQ && errno != EINVAL)
            throw std::runtime_error("GB18030 encoding failed");
        if (out_left == 0)
            break;
        *out++ = '?';
        --out_left;
        in += 2;
        in_left -= 2;
    }
    result.bytes.resize(out - result.bytes.data());
    result.units = text.size() - qsizetype(in_left / 2);
    return result;
}

// Bytes that are no character of the charset become U+FFFD one byte at a time, so an
// ASCII byte after a broken lead byte survives, as in a browser.
QString decode_with(const Iconv& converter, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    // GBK and UTF-8 never yield more UTF-16 units than they consumed bytes; other
    // charsets may, and the buffer grows for them.
    QString result(bytes.size() + 1, Qt::Uninitialized);
    iconv_t cd = converter.reset();
    char* in = const_cast<char*>(bytes.constData());
    size_t in_left = size_t(bytes.size());
    qsizetype written = 0;   // bytes of result filled
    while (in_left > 0) {
        char* const start = reinterpret_cast<char*>(result.data());
        char* out = start + written;
        size_t out_left = size_t(result.size()) * 2 - size_t(written);
        const size_t rc = iconv(cd, &in, &in_left, &out, &out_left);
        const int error = errno;
        written = out - start;
        if (rc != size_t(-1))
            break;
        if (error == E2BIG || out_left < 2) {
            result.resize(result.size() * 2);
            continue;
        }
        if (error != EILSEQ && error != EINVAL)
            throw std::runtime_error("text decoding failed");
        const char16_t replacement = u'\uFFFD';
        std::memcpy(out, &replacement, 2);
        written += 2;
        if (error == EINVAL)   // a character cut off at the end
            break;
        ++in;
        --in_left;
    }
    result.resize(written / 2);
    return result;
}

bool decode_utf8(const QByteArray& bytes, QString* text)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    *text = decoder(bytes);
    return !decoder.hasError();
}

QString decode_guessed(const QByteArray& bytes)
{
    QString text;
    if (decode_utf8(bytes, &text))
        return text;
    return from_gbk(bytes);
}

bool is_gb_name(const QByteArray& name)
{
    static const char* const names[] = {"gbk", "gb2312", "gb18030", "x-gbk", "cp936", "ms936",
                                        "windows-936", "gb_2312-80", "gb_2312", "csgb2312",
                                        "csgbk", "chinese", "iso-ir-58", "euc-cn", "x-euc-cn"};
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

} // namespace

QByteArray to_gbk(const QString& text)
{
    return encode_gb(text, -1).bytes;
}

QString from_gbk(const QByteArray& bytes)
{
    return decode_with(decoder(), bytes);
}

QString decode_text(const QByteArray& bytes, const QByteArray& charset)
{
    QByteArray name = charset.trimmed().toLower();
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
        name = name.mid(1, name.size() - 2).trimmed();
    if (is_gb_name(name))
        return from_gbk(bytes);
    if (name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8") {
        QString text;
        decode_utf8(bytes, &text);
        return text;
    }
    // A page that claims a 16- or 32-bit form or plain ASCII is almost always 8-bit
    // text in disguise; browsers do not believe those labels either.
    if (name.isEmpty() || name.startsWith("utf-16") || name.startsWith("utf-32") || name.startsWith("ucs")
        || name == "ascii" || name == "us-ascii" || name.contains('/'))
        return decode_guessed(bytes);
    Iconv other(k_utf16, name.constData());
    if (!other.valid())
        return decode_guessed(bytes);
    return decode_with(other, bytes);
}

QByteArray percent_encode_gbk(const QString& value)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = to_gbk(value);
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
            || b == '_' || b == '~') {
            out.append(c);
        } else {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0xF]);
        }
    }
    return out;
}

int gbk_prefix_length(const QString& text, int max_bytes)
{
    if (max_bytes <= 0)
        return 0;
    // No character takes more than four bytes per UTF-16 unit.
    if (text.size() <= max_bytes / 4)
        return int(text.size());
    return int(encode_gb(text, max_bytes).units);
}

} // namespace hh
