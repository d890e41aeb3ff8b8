#pragma once
// Prices travel as whole cents; pages show them the short way (2999, 199.5, 88.85).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hh::service {

// "12", "12.5", "12.50", "0.01": a positive amount with at most two decimals.
// Anything else (signs, blanks, exponents, three decimals, zero) gives nullopt.
std::optional<std::int64_t> parse_price(std::string_view text);

std::string format_price(std::int64_t cents);

} // namespace hh::service
