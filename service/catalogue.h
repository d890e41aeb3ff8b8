#pragma once
// The built-in catalogue a fresh data folder is seeded with. It is the same on every
// run and every machine, so pages, pictures and tests can rely on it.
#include "service/offer.h"

#include <string>
#include <vector>

namespace hh::service {

// The 48 words of the client's start page, in its order (row by row).
const std::vector<std::string>& hot_keywords();

// The merchants a client can filter on.
const std::vector<std::string>& merchants();

// Offers per hot keyword.
inline constexpr int kOffersPerKeyword = 24;

// Every offer, numbered from 1 in offer number order. Each offer's name contains its keyword
// (Latin letters possibly in another case).
std::vector<Offer> build_catalogue();

} // namespace hh::service

namespace hh::service {

// The longest hot keyword found in text (Latin letters in any case); empty when none.
std::string keyword_in(const std::string& text);

// Latin capitals to small letters; every other byte unchanged.
std::string ascii_lower(std::string text);

} // namespace hh::service
