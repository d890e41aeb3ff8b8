#pragma once
// How many new accounts one client address may take: a burst at once, then one more
// per interval. An IPv6 client is counted by its /64 network, the block one machine
// usually holds, so changing its interface identifier does not give it a new allowance.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace hh::service {

class AccountLimiter {
public:
    using Clock = std::chrono::steady_clock;

    AccountLimiter(int burst, std::chrono::milliseconds interval);

    // Takes one account for the address at `now`: zero when granted, otherwise how long
    // the address has to wait (nothing is taken then).
    std::chrono::milliseconds take(const std::string& address, Clock::time_point now);

    // The key an address is counted under.
    static std::string client_key(const std::string& address);

private:
    const int burst_;
    const Clock::duration interval_;
    std::mutex mutex_;
    // Per key, the time at which its allowance is whole again were nothing more taken.
    std::unordered_map<std::string, Clock::time_point> full_at_;
};

} // namespace hh::service
