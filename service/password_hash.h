#pragma once
// Account passwords as the stores keep them: PBKDF2-HMAC-SHA256 over a random 16-byte
// salt, written "pbkdf2-sha256$ROUNDS$SALT$HASH" (salt and hash in hex). A copy of the
// database then gives no password away, and since each hash names its own rounds, a
// later release can raise the cost without touching the rows already kept.
#include <string>
#include <string_view>

namespace hh::service {

inline constexpr int kPasswordRounds = 100'000;

std::string hash_password(std::string_view password, int rounds = kPasswordRounds);

// True when `stored` is a hash in the form above (well formed or not).
bool is_password_hash(std::string_view stored);

// Whether `password` is the one `stored` keeps. A stored text that is no hash is a
// password an earlier release kept in the clear, compared as it is; a malformed hash
// matches nothing. The comparison takes the same time wherever the texts differ.
bool password_matches(std::string_view stored, std::string_view password);

} // namespace hh::service
