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

    // Back to the initial state, whatever an earlier conversion left.
    Iconv& fresh()
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return *this;
    }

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

// One converter per direction and thread, opened on first use: opening one costs more
// than converting a whole page.
Iconv& gbk_reader()
{
    thread_local Iconv cd("UTF-8", "GBK");
    return cd.fresh();
}

Iconv& gbk_writer()
{
    thread_local Iconv cd("GBK", "UTF-8");
    return cd.fresh();
}

Iconv& gb18030_reader()
{
    thread_local Iconv cd("UTF-8", "GB18030");
    return cd.fresh();
}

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

// Bytes before the first one outside ASCII.
size_t ascii_prefix(std::string_view s)
{
    size_t n = 0;
    while (n < s.size() && static_cast<unsigned char>(s[n]) < 0x80)
        ++n;
    return n;
}

bool valid_utf8(std::string_view s)
{
    char32_t cp = 0;
    while (!s.empty()) {
        s.remove_prefix(ascii_prefix(s));
        if (s.empty())
            break;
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
    Iconv& cd = gbk_reader();
    std::string out;
    if (!cd.convert(gbk, out))
        throw EncodingError("text is not valid GBK");
    return out;
}

std::string utf8_to_gbk(std::string_view utf8)
{
    if (!valid_utf8(utf8))
        throw EncodingError("text is not valid UTF-8");
    Iconv& cd = gbk_writer();
    std::string out;
    if (!cd.convert(utf8, out))
        throw EncodingError("text holds a character GBK cannot carry");
    return out;
}

std::string utf8_to_gbk_html(std::string_view utf8)
{
    if (!valid_utf8(utf8))
        throw EncodingError("page text is not valid UTF-8");
    Iconv& cd = gbk_writer();
    std::string out;
    out.reserve(utf8.size());
    // Pages are mostly markup and addresses, which are the same bytes in GBK: only
    // the runs outside ASCII go through the converter.
    while (!utf8.empty()) {
        const size_t plain = ascii_prefix(utf8);
        out.append(utf8.data(), plain);
        utf8.remove_prefix(plain);
        size_t run = 0;
        while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) >= 0x80)
            ++run;
        std::string_view text = utf8.substr(0, run);
        utf8.remove_prefix(run);
        while (!cd.convert(text, out)) {
            char32_t cp = 0;
            const size_t n = utf8_sequence(text, cp);
            out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
            text.remove_prefix(n);
        }
    }
    return out;
}

std::string query_text(std::string_view bytes)
{
    {
        // GB18030 reads every GBK sequence the same way and also the four-byte forms
        // that clients use for characters GBK lacks.
        Iconv& cd = gb18030_reader();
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
    out.reserve(text.size() + 16);
    while (!text.empty()) {
        const size_t plain = text.find_first_of("&<>\"");
        out.append(text.substr(0, plain));
        if (plain == std::string_view::npos)
            break;
        switch (text[plain]) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += "&quot;"; break;
        }
        text.remove_prefix(plain + 1);
    }
    return out;
}

} // namespace hh::service
