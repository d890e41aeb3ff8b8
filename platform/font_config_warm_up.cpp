#include "platform/font_config_warm_up.h"

#include <fontconfig/fontconfig.h>

namespace hh {

FontConfigWarmUp::FontConfigWarmUp()
    // A configuration that cannot be read is the toolkit's to report when it asks again.
    : worker_([] { FcInit(); })
{
}

void FontConfigWarmUp::wait()
{
    if (worker_.joinable())
        worker_.join();
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    wait();
}

} // namespace hh
