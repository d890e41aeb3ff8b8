#pragma once
#include <QString>

namespace hh {
// The statements that create the five tables of hhmd.dat.
QString schema_sql();
} // namespace hh
