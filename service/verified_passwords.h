#pragma once
// The passwords lately found right, so the slow hash runs once per account and process
// rather than on every request: every page the client asks for carries the password.
// Kept is a keyed digest of each password (the key drawn when the process starts, never
// stored) beside the stored text it matched; a row that changed is checked afresh.
#include <array>
#include <mutex>
#include <string>
#include <unordered_map>

namespace hh::service {

class VerifiedPasswords {
public:
    VerifiedPasswords();
    VerifiedPasswords(const VerifiedPasswords&) = delete;
    VerifiedPasswords& operator=(const VerifiedPasswords&) = delete;

    // password_matches(stored, password), remembered for the user when right.
    bool matches(const std::string& user, const std::string& stored, const std::string& password);
    // Notes that `stored`, just made from `password`, is the user's.
    void remember(const std::string& user, const std::string& stored, const std::string& password);

private:
    using Digest = std::array<unsigned char, 32>;
    struct Entry {
        std::string stored;
        Digest digest;
    };
    // Enough for every account busy at once; past it the memory starts afresh.
    static constexpr std::size_t kMaxEntries = 1 << 16;

    Digest keyed(const std::string& password) const;

    Digest key_{};
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace hh::service
