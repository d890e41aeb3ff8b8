#include "service/price_history.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hh::service {
namespace {

// The catalogue's own mixer: results must not depend on the standard library's
// distributions, which differ between implementations.
class SplitMix {
public:
    explicit SplitMix(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t x = (state_ += 0x9E3779B97F4A7C15ull);
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }
    // In [0, 1).
    double unit() { return double(next() >> 11) * 0x1.0p-53; }
    int below(int n) { return int(next() % std::uint64_t(n)); }

private:
    std::uint64_t state_;
};

// Prices as shops write them: whole yuan from 100 yuan, tenths from 10 yuan.
std::int64_t shop_price(double cents)
{
    std::int64_t step = 1;
    if (cents >= 10000)
        step = 100;
    else if (cents >= 1000)
        step = 10;
    return std::max<std::int64_t>(1, std::llround(cents / double(step)) * step);
}

} // namespace

std::vector<SeededChange> seeded_history(const Offer& offer, int days)
{
    SplitMix rng(0x5EED0000ull + std::uint64_t(offer.offer_number) * 0x100000001B3ull);
    // Each offer changes its price at its own time of day, between 08:00 and 20:00.
    const int minute = 8 * 60 + rng.below(12 * 60);

    // About one offer in five has just been cut below anything of its window, a
    // few days to two weeks ago, and stayed there.
    const int span = std::max(days, 1);
    const bool ends_low = rng.below(5) == 0;
    const int low_from = std::max(0, span - 1 - rng.below(14));

    // The price relative to its regular level, day by day from the oldest.
    std::vector<double> relative(static_cast<size_t>(span));
    double regular = 1.0;
    double sale_factor = 1.0;
    int sale_left = 0;
    double lowest = 1.0;
    for (int day = 0; day < span; ++day) {
        double& r = relative[size_t(day)];
        if (ends_low && day >= low_from) {
            if (day == low_from) {
                regular = lowest * (0.92 + 0.06 * rng.unit());
                sale_factor = 1.0;
                sale_left = 0;
            }
        } else if (sale_left > 0) {
            --sale_left;
        } else {
            const double roll = rng.unit();
            if (roll < 0.035) {
                sale_factor = 0.70 + 0.20 * rng.unit();  // a sale: 10 to 30 % off
                sale_left = 1 + rng.below(9);            // for 2 to 10 days
            } else if (roll < 0.055) {
                regular *= 1.03 + 0.12 * rng.unit();     // a lasting rise
            } else if (roll < 0.075) {
                regular *= 0.97 - 0.10 * rng.unit();     // a lasting cut
            }
            if (sale_left == 0)
                sale_factor = 1.0;
        }
        r = regular * sale_factor;
        lowest = std::min(lowest, r);
    }

    // Scaled so that the last day shows today's price exactly.
    const double scale = double(offer.price_cents) / relative.back();
    std::vector<SeededChange> changes;
    for (size_t i = 0; i < relative.size(); ++i) {
        const bool last = i + 1 == relative.size();
        const std::int64_t cents = last ? offer.price_cents : shop_price(relative[i] * scale);
        if (!changes.empty() && changes.back().price_cents == cents)
            continue;
        changes.push_back({int(relative.size() - i), minute, cents});
    }
    return changes;
}

bool at_history_low(const std::vector<TimedPrice>& history, std::int64_t current, std::int64_t since)
{
    if (history.empty())
        return false;
    // From the newest back to the price that was in effect at `since`.
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        if (it->price_cents < current)
            return false;
        if (it->at_s <= since)
            break;
    }
    return true;
}

std::int64_t history_low_from(const std::vector<TimedPrice>& history, std::int64_t current)
{
    constexpr std::int64_t kAlways = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    if (history.empty())
        return kNever;
    // The window must start after the last lower price gave way to the next one.
    for (size_t i = history.size(); i-- > 0;) {
        if (history[i].price_cents < current)
            return i + 1 < history.size() ? history[i + 1].at_s : kNever;
    }
    return kAlways;
}

} // namespace hh::service
