#include "service/account_limiter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

namespace hh::service {
namespace {

// Keys kept before the whole ones are dropped: a key whose allowance is whole again
// behaves exactly as a key never seen.
constexpr std::size_t kSweepAt = 4096;

} // namespace

AccountLimiter::AccountLimiter(int burst, std::chrono::milliseconds interval)
    : burst_(std::max(1, burst)), interval_(std::max(interval, std::chrono::milliseconds(1)))
{
}

std::string AccountLimiter::client_key(const std::string& address)
{
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return address;
    // An IPv4 client seen through an IPv6 socket is that IPv4 address.
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(mapped, mapped + 12, v6.s6_addr)) {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof text);
        return text;
    }
    char key[40];
    std::snprintf(key, sizeof key, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", v6.s6_addr[0], v6.s6_addr[1],
                  v6.s6_addr[2], v6.s6_addr[3], v6.s6_addr[4], v6.s6_addr[5], v6.s6_addr[6], v6.s6_addr[7]);
    return key;
}

std::chrono::milliseconds AccountLimiter::take(const std::string& address, Clock::time_point now)
{
    const std::string key = client_key(address);
    std::lock_guard lock(mutex_);
    if (full_at_.size() >= kSweepAt) {
        for (auto it = full_at_.begin(); it != full_at_.end();)
            it = it->second <= now ? full_at_.erase(it) : std::next(it);
    }
    // Each account taken pushes the whole-again time one interval on; the burst is
    // spent when it lies a whole burst ahead.
    const Clock::time_point full = std::max(full_at_.count(key) ? full_at_[key] : now, now);
    const Clock::time_point after = full + interval_;
    if (after - now > interval_ * burst_)
        return std::chrono::ceil<std::chrono::milliseconds>(after - now - interval_ * burst_);
    full_at_[key] = after;
    return std::chrono::milliseconds(0);
}

} // namespace hh::service
