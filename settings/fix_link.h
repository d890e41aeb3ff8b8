#pragma once
#include <QString>

namespace hh {

// Puts the client's affiliate identifiers into a product link: the value after the
// first "=mm_" becomes aff_pid (which carries its own "mm_"), the value after the
// first "unionId=" becomes aff_union. A rule whose identifier is empty leaves its value.
QString fix_link(const QString& link, const QString& aff_pid, const QString& aff_union);

} // namespace hh
