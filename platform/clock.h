#pragma once
// The one place that asks what time it is.
//
// Whatever depends on "now" (price-history ranges, the "历史低价" mark, the chart's dates,
// the watch's ledger, the service's seeded history and day numbers) takes a Clock, so a
// test can pin the moment instead of depending on the hour it happens to run at. Moments
// are instants: milliseconds since the Unix epoch, UTC. Turning them into a local date or
// time is the caller's business and uses the zone it is given (the process's by default).
//
// Header-only and free of Qt, so the service can use it too.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace hh {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since 1970-01-01T00:00:00Z.
    virtual std::int64_t now_ms() const = 0;
    // Whole seconds since the epoch, rounded down (also before 1970).
    std::int64_t now_s() const
    {
        const std::int64_t ms = now_ms();
        return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    }
};

class SystemClock final : public Clock {
public:
    std::int64_t now_ms() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
};

// The wall clock, for everything that is not a test.
inline const Clock& system_clock()
{
    static const SystemClock clock;
    return clock;
}

// A clock that stands still until told otherwise; safe to move from another thread.
class FixedClock final : public Clock {
public:
    explicit FixedClock(std::int64_t ms = 0) : ms_(ms) {}
    std::int64_t now_ms() const override { return ms_.load(std::memory_order_relaxed); }
    void set_ms(std::int64_t ms) { ms_.store(ms, std::memory_order_relaxed); }
    void advance_ms(std::int64_t by) { ms_.fetch_add(by, std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> ms_;
};

} // namespace hh
