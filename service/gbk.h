#pragma once
// The code page the client speaks: pages go out in GBK, query values arrive as
// percent-encoded GBK bytes. Inside the service every text is UTF-8.
#include <stdexcept>
#include <string>
#include <string_view>

namespace hh::service {

class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict conversions: a byte sequence or character the other side cannot carry throws.
std::string gbk_to_utf8(std::string_view gbk);
std::string utf8_to_gbk(std::string_view utf8);

// For pages: characters GBK lacks become numeric character references (&#NNNN;).
std::string utf8_to_gbk_html(std::string_view utf8);

// A query value as received (already percent-decoded to bytes): read as GBK (in its
// GB18030 extension); bytes that are no GB18030 are tried as UTF-8, and failing that,
// invalid bytes become U+FFFD.
std::string query_text(std::string_view bytes);

// Percent-encodes every byte outside A-Z a-z 0-9 - _ . ~ (for links to our own pages).
std::string percent_encode(std::string_view bytes);

// Escapes & < > " for markup.
std::string html_escape(std::string_view text);

} // namespace hh::service
