#pragma once
// The store's SQL layer on a PostgreSQL database that several service processes
// share. Each thread works on a connection of its own; the database orders concurrent
// writes, so no lock of this process is needed for them, and what one process writes
// the others see with their next statement.
#include "service/pg_db.h"
#include "service/sql_engine.h"

namespace hh::service {

class PgEngine final : public SqlEngine {
public:
    // conninfo: a libpq connection string or postgresql:// URI.
    explicit PgEngine(std::string conninfo) : pool_(std::move(conninfo)) {}
    std::unique_ptr<SqlSession> session() override;

private:
    PgPool pool_;
};

// The statement with ?1, ?2, ... written as PostgreSQL's $1, $2, ...; the store's
// statements hold no question mark in a literal.
std::string pg_placeholders(const std::string& sql);

} // namespace hh::service
