#pragma once
// Prices travel as whole cents; pages show them the short way (2999, 199.5, 88.85).
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace hh::service {

// "12", "12.5", "12.50", "0.01": a positive amount with at most two decimals.
// Anything else (signs, blanks, exponents, three decimals, zero) gives nullopt.
std::optional<std::int64_t> parse_price(std::string_view text);

std::string format_price(std::int64_t cents);

// Which prices a reprice run moves and where to: about `share` (0..1) of them, each up
// or down by up to 30 %, never to the same price and never below 0.01. Asked once per
// offer in offer number order; the same seed gives the same run.
class Repricer {
public:
    Repricer(double share, std::uint64_t seed) : share_(share), rng_(seed) {}
    // The new price, or nullopt when this offer keeps its price.
    std::optional<std::int64_t> next(std::int64_t old_cents);

private:
    double share_;
    std::mt19937_64 rng_;
    std::uniform_real_distribution<double> pick_{0.0, 1.0};
    std::uniform_int_distribution<int> percent_{70, 130};
};

} // namespace hh::service
