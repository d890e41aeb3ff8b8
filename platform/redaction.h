#pragma once
// Secrets kept out of what is written down: log lines, error messages, error pages.
//
// A request's address carries the account's password in its query (`p=`), and a libpq
// connection string may carry a database password; both reach log lines and messages as
// part of longer texts. These functions return the text with every such value replaced
// by "***" and the rest unchanged, so a line still tells which request or which
// connection it was about.
//
// Free of Qt, so the service uses it as the client does.
#include <string>
#include <string_view>

namespace hh {

// What stands in for a secret that was removed.
inline constexpr std::string_view kRedacted = "***";

// Whether a query or connection parameter's name (already percent-decoded, any case)
// names a secret: p, pw, pwd, pass, passwd, password, secret, token, key and names
// ending in _password, _secret, _token or _key.
bool is_secret_name(std::string_view name);

// The text with secrets replaced: the value of every secret-named query parameter
// (after `?`, `&` or `;`, its name percent-encoded or not), every `password=` of a
// connection string (quoted values included), and the password of every
// `scheme://user:password@host` address.
std::string redact_secrets(std::string_view text);

} // namespace hh
