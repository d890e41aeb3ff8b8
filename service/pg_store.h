#pragma once
// The store in a PostgreSQL database that several service processes share.
#include "service/sql_store.h"

#include <string>

namespace hh::service {

class PgStore final : public SqlStore {
public:
    // conninfo: a libpq connection string or postgresql:// URI. Creates the tables
    // when missing, brings an older schema up to date, seeds an empty catalogue.
    // Throws DbError when the server cannot be reached, SchemaTooNew for a schema of
    // a later release.
    PgStore(std::string conninfo, const Clock& clock, FirstCatalogue first);
};

} // namespace hh::service
