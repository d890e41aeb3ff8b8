#pragma once
// A time zone for the length of a test: local times depend on TZ, and tests about
// them must not depend on the zone of the machine they run on.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace hh::service::test {

class PinnedZone {
public:
    explicit PinnedZone(const char* zone)
    {
        if (const char* was = std::getenv("TZ"))
            was_ = was;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~PinnedZone()
    {
        if (was_)
            setenv("TZ", was_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    PinnedZone(const PinnedZone&) = delete;
    PinnedZone& operator=(const PinnedZone&) = delete;

private:
    std::optional<std::string> was_;
};

} // namespace hh::service::test
