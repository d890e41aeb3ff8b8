/*
 * Hashes and checks account passwords with OpenSSL. hash_password draws a fresh salt, runs PBKDF2
 * through derive and writes the self-describing text; password_matches splits that text back into
 * rounds, salt and hash, derives again with them and compares in constant time. A stored text that
 * is not in hash form is compared by its SHA-256 digest instead.
 */
#include "service/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <stdexcept>
#include <vector>

namespace hh::service {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// A stored count past this is taken for damage, not for a cost anyone chose.
constexpr int kMaxRounds = 100'000'000;

std::string hex(const unsigned char* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first, two characters per byte: the byte 0x3f becomes "3f".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

bool unhex(std::string_view text, std::vector<unsigned char>& bytes)
{
    if (text.size() % 2)
        return false;
    // Only lower-case digits are read, as hex writes them; an upper-case digit or an odd length
    // makes the text malformed.
    auto value = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]), low = value(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return true;
}

std::array<unsigned char, kHashBytes> derive(std::string_view password, const unsigned char* salt, std::size_t salt_size,
                                             int rounds)
{
    std::array<unsigned char, kHashBytes> out{};
    // Any failure throws rather than return a zeroed hash that would then be compared as a real
    // one.
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt, int(salt_size), rounds, EVP_sha256(),
                          int(out.size()), out.data()) != 1)
        throw std::runtime_error("cannot derive a password hash");
    return out;
}

std::array<unsigned char, 32> digest(std::string_view text)
{
    std::array<unsigned char, 32> out{};
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), out.data(), &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("cannot digest a password");
    return out;
}

} // namespace

std::string hash_password(std::string_view password, int rounds)
{
    unsigned char salt[kSaltBytes];
    // Each call draws a new salt, so hashing one password twice gives two different texts.
    if (RAND_bytes(salt, sizeof salt) != 1)
        throw std::runtime_error("no random bytes for a password salt");
    const auto hash = derive(password, salt, sizeof salt, rounds);
    // With the default rounds this reads "pbkdf2-sha256$100000$", then 32 hex digits of salt, "$"
    // and 64 hex digits of hash.
    return std::string(kScheme) + "$" + std::to_string(rounds) + "$" + hex(salt, sizeof salt) + "$" +
           hex(hash.data(), hash.size());
}

bool is_password_hash(std::string_view stored)
{
    // The length test makes sure index kScheme.size() lies inside the text before it is read.
    return stored.size() > kScheme.size() && stored.substr(0, kScheme.size()) == kScheme &&
           stored[kScheme.size()] == '$';
}

bool password_matches(std::string_view stored, std::string_view password)
{
    if (!is_password_hash(stored)) {
        // Digests first: equal lengths for the constant-time comparison, whatever
        // the lengths of the texts.
        const auto a = digest(stored), b = digest(password);
        return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
    }
    // rest starts after "pbkdf2-sha256$"; the two finds split it into rounds, salt and hash, and
    // everything after the second '$' is taken as the hash, so any further '$' makes unhex fail.
    std::string_view rest = stored.substr(kScheme.size() + 1);
    const std::size_t first = rest.find('$');
    if (first == std::string_view::npos)
        return false;
    const std::string_view rounds_text = rest.substr(0, first);
    rest.remove_prefix(first + 1);
    const std::size_t second = rest.find('$');
    if (second == std::string_view::npos)
        return false;
    int rounds = 0;
    const auto [end, error] = std::from_chars(rounds_text.data(), rounds_text.data() + rounds_text.size(), rounds);
    // The whole field must be digits, so "100000x" and "" fail, and a count outside 1 to
    // kMaxRounds matches nothing instead of making one check run for an unbounded time.
    if (error != std::errc() || end != rounds_text.data() + rounds_text.size() || rounds < 1 || rounds > kMaxRounds)
        return false;
    std::vector<unsigned char> salt, hash;
    // Any non-empty salt length is taken, but the hash must be exactly kHashBytes long so the
    // comparison below reads equal sizes.
    if (!unhex(rest.substr(0, second), salt) || salt.empty() || !unhex(rest.substr(second + 1), hash) ||
        hash.size() != kHashBytes)
        return false;
    // Derived with the stored salt and rounds, so a hash made under an older round count still
    // checks.
    const auto given = derive(password, salt.data(), salt.size(), rounds);
    return CRYPTO_memcmp(given.data(), hash.data(), hash.size()) == 0;
}

} // namespace hh::service
