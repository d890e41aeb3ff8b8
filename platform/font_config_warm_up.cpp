#include "platform/font_config_warm_up.h"

#include <fontconfig/fontconfig.h>

namespace hh {

FontConfigWarmUp::FontConfigWarmUp()
    // A configuration that cannot be read is the toolkit's to report when it asks again.
    : worker_([] { FcInit(); })
{
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    worker_.join();
}

} // namespace hh
