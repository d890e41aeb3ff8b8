#pragma once
// Prices over time: the made-up past a new catalogue starts with, and the questions the
// pages ask of a history.
#include "service/offer.h"

#include <cstdint>
#include <vector>

namespace hh::service {

// Days of past a fresh catalogue is given, and the window of "历史低价".
inline constexpr int kSeededDays = 180;
inline constexpr int kLowWindowDays = 180;

// One change of a seeded past: on the day `days_ago` days before the seeding, at
// minute_of_day, the price became price_cents.
struct SeededChange {
    int days_ago = 0;
    int minute_of_day = 0;
    std::int64_t price_cents = 0;
};

// A plausible daily price over `days` days up to yesterday (calendar days of the
// local zone; local_day_minute gives their instants), as its changes, oldest first: quiet stretches, sales of a few days that end, and lasting rises and cuts.
// The last change leaves the offer at its current price. The same offer always gets
// the same past.
std::vector<SeededChange> seeded_history(const Offer& offer, int days = kSeededDays);

// A price from a moment on: (instant, seconds since the epoch, UTC; cents).
struct TimedPrice {
    std::int64_t at_s = 0;
    std::int64_t price_cents = 0;
};

// True when `current` is at most every price the history shows from instant `since` on,
// counting the price in effect at `since` itself. history: oldest first. An empty
// history proves nothing: false.
bool at_history_low(const std::vector<TimedPrice>& history, std::int64_t current, std::int64_t since);

// The same question answered ahead for every `since` at once: at_history_low holds
// exactly when `since` is at least the instant returned (the least int64 when any
// since will do, the greatest when none will).
std::int64_t history_low_from(const std::vector<TimedPrice>& history, std::int64_t current);

} // namespace hh::service
