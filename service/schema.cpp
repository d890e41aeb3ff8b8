/*
 * Stops a store from opening a schema written by a later release, and lets equal or older versions
 * pass to the caller's upgrade.
 */
#include "service/schema.h"

namespace hh::service {

void refuse_newer_schema(int found, const std::string& where)
{
    if (found <= kSchemaVersion)
        return;
    throw SchemaTooNew(where + " holds schema version " + std::to_string(found) +
                       ", newer than this hhbj-service knows (up to " + std::to_string(kSchemaVersion) +
                       "); it was written by a later release. Run that release or a newer one; nothing was changed.");
}

} // namespace hh::service
