/*
 * Remembers, per user, an HMAC-SHA256 of the last password that matched, together with the stored
 * hash text it matched, under a key drawn at construction. matches answers from memory while the
 * stored text is unchanged; otherwise it falls back to password_matches and records a success
 * through remember. One mutex guards the map, and digests are computed outside it.
 */
#include "service/verified_passwords.h"

#include "service/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace hh::service {

VerifiedPasswords::VerifiedPasswords()
{
    // If no random bytes can be drawn, construction throws, so no object exists with an unset key.
    if (RAND_bytes(key_.data(), int(key_.size())) != 1)
        throw std::runtime_error("no random bytes for the password memory");
}

VerifiedPasswords::Digest VerifiedPasswords::keyed(const std::string& password) const
{
    Digest out{};
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key_.data(), int(key_.size()), reinterpret_cast<const unsigned char*>(password.data()),
              password.size(), out.data(), &size))
        throw std::runtime_error("cannot digest a password");
    return out;
}

bool VerifiedPasswords::matches(const std::string& user, const std::string& stored, const std::string& password)
{
    const Digest given = keyed(password);
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(user);
        // An entry made for another stored text is ignored, so a changed row goes through the full
        // check. CRYPTO_memcmp compares the digests in constant time.
        if (it != entries_.end() && it->second.stored == stored)
            return CRYPTO_memcmp(it->second.digest.data(), given.data(), given.size()) == 0;
    }
    // Outside the lock: the slow part must not hold up other accounts.
    if (!password_matches(stored, password))
        return false;
    remember(user, stored, password);
    return true;
}

void VerifiedPasswords::remember(const std::string& user, const std::string& stored, const std::string& password)
{
    const Digest digest = keyed(password);
    std::lock_guard lock(mutex_);
    // At the limit, a new user empties the whole map rather than evicting one entry; an existing
    // user is simply overwritten, so the size never passes kMaxEntries.
    if (entries_.size() >= kMaxEntries && !entries_.count(user))
        entries_.clear();
    entries_[user] = Entry{stored, digest};
}

} // namespace hh::service
