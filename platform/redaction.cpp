#include "platform/redaction.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace hh {
namespace {

char lower(char c)
{
    return char(std::tolower(static_cast<unsigned char>(c)));
}

bool ends_with(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A query name as the server reads it: %XX decoded, '+' a blank.
std::string decoded(std::string_view name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%' && i + 2 < name.size() && hex_value(name[i + 1]) >= 0 && hex_value(name[i + 2]) >= 0) {
            out += char(hex_value(name[i + 1]) * 16 + hex_value(name[i + 2]));
            i += 2;
        } else {
            out += name[i] == '+' ? ' ' : name[i];
        }
    }
    return out;
}

bool is_space(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Where a query value ends. A value is cut generously: a few characters of what follows
// hidden as well cost less than a piece of the secret shown.
bool ends_query_value(char c)
{
    return c == '&' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' || is_space(c);
}

} // namespace

bool is_secret_name(std::string_view raw)
{
    std::string name(raw);
    std::transform(name.begin(), name.end(), name.begin(), lower);
    static constexpr std::array<std::string_view, 9> exact = {"p",      "pw",     "pwd",   "pass", "passwd",
                                                              "password", "secret", "token", "key"};
    if (std::find(exact.begin(), exact.end(), name) != exact.end())
        return true;
    for (std::string_view tail : {"_password", "_secret", "_token", "_key", "password", "passwd"}) {
        if (ends_with(name, tail))
            return true;
    }
    return false;
}

std::string redact_secrets(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        // scheme://user:password@host
        if (c == ':' && text.substr(i, 3) == "://") {
            out += "://";
            i += 3;
            std::size_t end = i;
            while (end < n && text[end] != '/' && text[end] != '?' && text[end] != '#' && !is_space(text[end]))
                ++end;
            const std::size_t at = text.substr(i, end - i).rfind('@');
            if (at != std::string_view::npos) {
                const std::string_view userinfo = text.substr(i, at);
                const std::size_t colon = userinfo.find(':');
                if (colon != std::string_view::npos) {
                    out += userinfo.substr(0, colon + 1);
                    out += kRedacted;
                    out += '@';
                    i += at + 1;
                }
            }
            continue;
        }
        // ?name=value and &name=value of an address.
        if (c == '?' || c == '&') {
            out += c;
            ++i;
            std::size_t eq = i;
            while (eq < n && text[eq] != '=' && !ends_query_value(text[eq]) && text[eq] != '?')
                ++eq;
            if (eq < n && text[eq] == '=' && is_secret_name(decoded(text.substr(i, eq - i)))) {
                out += text.substr(i, eq - i + 1);
                std::size_t end = eq + 1;
                while (end < n && !ends_query_value(text[end]))
                    ++end;
                out += kRedacted;
                i = end;
            }
            continue;
        }
        // keyword = value of a connection string, the keyword at the start or after a blank.
        if ((i == 0 || is_space(text[i - 1])) && (std::isalpha(static_cast<unsigned char>(c)) || c == '_')) {
            std::size_t name_end = i;
            while (name_end < n && (std::isalnum(static_cast<unsigned char>(text[name_end])) || text[name_end] == '_'))
                ++name_end;
            std::size_t eq = name_end;
            while (eq < n && text[eq] == ' ')
                ++eq;
            if (eq < n && text[eq] == '=' && is_secret_name(text.substr(i, name_end - i))) {
                std::size_t value = eq + 1;
                while (value < n && text[value] == ' ')
                    ++value;
                std::size_t end = value;
                if (end < n && text[end] == '\'') {
                    // A quoted value ends at the first quote not escaped with a backslash.
                    ++end;
                    while (end < n && text[end] != '\'') {
                        if (text[end] == '\\' && end + 1 < n)
                            ++end;
                        ++end;
                    }
                    if (end < n)
                        ++end;
                } else {
                    while (end < n && !is_space(text[end]) && text[end] != '&')
                        ++end;
                }
                out += text.substr(i, value - i);
                out += kRedacted;
                i = end;
                continue;
            }
            out += text.substr(i, name_end - i);
            i = name_end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace hh
