#pragma once
// Identifiers this service hands out. The version page delivers the affiliate pair
// that clients write into product links; the product links themselves carry a
// different default pair, so a client that rewrote a link is easy to tell apart.

namespace hh::service {

// Affiliate pair announced on the version page (the first one carries its "mm_").
inline constexpr const char* kAffiliatePid = "mm_31415926_2653589_7932384";
inline constexpr const char* kAffiliateUnion = "2718281828";

// Pair written into every product link before any client rewrites it.
inline constexpr const char* kLinkPid = "mm_10086_2048_4096";
inline constexpr const char* kLinkUnion = "900100";

inline constexpr const char* kSiteName = "禾禾比价";

} // namespace hh::service
