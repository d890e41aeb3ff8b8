/*
 * Converts between decimal price text and whole cents, and draws repricing steps from a seeded
 * generator.
 */
#include "service/price.h"

#include <cmath>
#include <limits>

namespace hh::service {

std::optional<std::int64_t> parse_price(std::string_view text)
{
    const auto dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view frac = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    // Nine whole digits at most keep the cents far inside int64; a second dot ends up in frac and
    // fails the digit check.
    if (whole.empty() || whole.size() > 9 || frac.size() > 2)
        return std::nullopt;
    if (dot != std::string_view::npos && frac.empty())
        return std::nullopt;
    std::int64_t cents = 0;
    for (char c : whole) {
        if (c < '0' || c > '9')
            return std::nullopt;
        cents = cents * 10 + (c - '0');
    }
    cents *= 100;
    std::int64_t scale = 10;
    for (char c : frac) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // The first decimal counts tens of cents and the second single cents: "12.05" gives 1200 +
        // 0 + 5 = 1205.
        cents += (c - '0') * scale;
        scale /= 10;
    }
    if (cents <= 0)
        return std::nullopt;
    return cents;
}

std::string format_price(std::int64_t cents)
{
    std::string text = std::to_string(cents / 100);
    const auto rest = cents % 100;
    if (rest == 0)
        return text;
    text += '.';
    // The tens digit is always written and the units digit only when it is nonzero: 5 cents gives
    // "0.05", and 50 cents gives "0.5".
    text += char('0' + rest / 10);
    if (rest % 10 != 0)
        text += char('0' + rest % 10);
    return text;
}

std::optional<std::int64_t> Repricer::next(std::int64_t old_price)
{
    // One draw per call decides whether the offer moves, and the percent is drawn only for chosen
    // offers, so the order of calls fixes the run.
    if (pick_(rng_) >= share_)
        return std::nullopt;
    int p = percent_(rng_);
    if (p == 100)
        p = 95;
    std::int64_t cents = std::llround(double(old_price) * p / 100.0);
    if (cents < 1)
        cents = 1;
    // A result that rounds back to the old price is nudged by one cent: an old price of 1 at 70 %
    // rounds to 1 and becomes 2, since the price cannot drop below 1.
    if (cents == old_price)
        cents = p > 100 ? old_price + 1 : (old_price > 1 ? old_price - 1 : old_price + 1);
    return cents;
}

} // namespace hh::service
