#pragma once
// The command line of hhbj-service: serving, and the price tools that work on the
// same data folder while a server runs.
#include "platform/clock.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace hh::service {

inline constexpr const char* kDefaultListen = "127.0.0.1:18080";
inline constexpr const char* kDefaultDataDir = "./hhbj-service-data";

// args without the program name. Returns the process exit code: 0 done, 1 a
// command failed (unknown product, bad price, data folder trouble), 2 bad usage.
// Serving blocks until SIGINT or SIGTERM. Every time written comes from `clock`.
int run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const Clock& clock = system_clock());

std::string help_text();

} // namespace hh::service
