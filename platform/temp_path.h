#pragma once
#include <QString>

namespace hh {

// The per-user folder for temporary and cached files, with a trailing '/': $TMPDIR when
// it is set (and is not the shared /tmp), else the user's cache folder ($XDG_CACHE_HOME
// or ~/.cache, created when missing). Empty when none can be determined.
QString get_temp_path();

} // namespace hh
