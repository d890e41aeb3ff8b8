#pragma once
// A throw-away schema in a PostgreSQL database for a bench program.
#include "service/pg_db.h"

#include <string>

namespace hh::bench {

// A fresh schema `name` in the database, and a connection string (libpq's key=value form
// or a postgresql:// URI) whose connections find their tables in it.
inline std::string fresh_schema(const std::string& database, const std::string& name)
{
    hh::service::PgConnection(database).exec_script("DROP SCHEMA IF EXISTS " + name + " CASCADE; CREATE SCHEMA " + name);
    if (database.rfind("postgres", 0) == 0)
        return database + (database.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + name;
    return database + " options='-csearch_path=" + name + "'";
}

inline void drop_schema(const std::string& database, const std::string& name)
{
    hh::service::PgConnection(database).exec_script("DROP SCHEMA IF EXISTS " + name + " CASCADE");
}

} // namespace hh::bench
