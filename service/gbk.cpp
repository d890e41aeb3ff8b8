#include "service/gbk.h"

#include <cerrno>
#include <iconv.h>

namespace hh::service {
namespace {

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw EncodingError(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts as much as it can. Returns false and leaves `in` at the offending
    // input when a sequence is invalid or cannot be represented.
    bool convert(std::string_view& in, std::string& out)
    {
        char buffer[1024];
        while (!in.empty()) {
            char* src = const_cast<char*>(in.data());
            size_t src_left = in.size();
            char* dst = buffer;
            size_t dst_left = sizeof buffer;
            const size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
            out.append(buffer, size_t(dst - buffer));
            in.remove_prefix(in.size() - src_left);
            if (rc == size_t(-1) && errno != E2BIG)
                return false;
        }
        return true;
    }

private:
    iconv_t cd_;
};

// Length of the UTF-8 sequence starting at s[0] and its code point; 0 when invalid.
size_t utf8_sequence(std::string_view s, char32_t& cp)
{
    const auto b0 = static_cast<unsigned char>(s[0]);
    size_t len = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (s.size() < len)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool valid_utf8(std::string_view s)
{
    char32_t cp = 0;
    while (!s.empty()) {
        const size_t n = utf8_sequence(s, cp);
        if (n == 0)
            return false;
        s.remove_prefix(n);
    }
    return true;
}

} // namespace

std::string gbk_to_utf8(std::string_view gbk)
{
    Iconv cd("UTF-8", "GBK");
    std::string out;
    if (!cd.convert(gbk, out))
        throw EncodingError("text is not valid GBK");
    return out;
}

std::string utf8_to_gbk(std::string_view utf8)
{
    if (!valid_utf8(utf8))
        throw EncodingError("text is not valid UTF-8");
    Iconv cd("GBK", "UTF-8");
    std::string out;
    if (!cd.convert(utf8, out))
        throw EncodingError("text holds a character GBK cannot carry");
    return out;
}

std::string utf8_to_gbk_html(std::string_view utf8)
{
    if (!valid_utf8(utf8))
        throw EncodingError("page text is not valid UTF-8");
    Iconv cd("GBK", "UTF-8");
    std::string out;
    while (!cd.convert(utf8, out)) {
        char32_t cp = 0;
        const size_t n = utf8_sequence(utf8, cp);
        out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
        utf8.remove_prefix(n);
    }
    return out;
}

std::string query_text(std::string_view bytes)
{
    {
        // GB18030 reads every GBK sequence the same way and also the four-byte forms
        // that clients use for characters GBK lacks.
        Iconv cd("UTF-8", "GB18030");
        std::string out;
        std::string_view in = bytes;
        if (cd.convert(in, out))
            return out;
    }
    if (valid_utf8(bytes))
        return std::string(bytes);
    std::string out;
    char32_t cp = 0;
    while (!bytes.empty()) {
        const size_t n = utf8_sequence(bytes, cp);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
    }
    return out;
}

std::string percent_encode(std::string_view bytes)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string html_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace hh::service
