#pragma once
// The one place the engine's header is included; every other file sees only the
// store's own classes.
#include <sqlite3.h>

#include "store/database.h"

namespace hh::detail {

// Throws the engine's text for the last failure on this connection.
[[noreturn]] inline void throw_engine_error(sqlite3* db)
{
    throw StoreError(db ? sqlite3_errmsg(db) : "out of memory");
}

} // namespace hh::detail
