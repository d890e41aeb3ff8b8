/*
 * Implements the Store helpers shared by both stores and the open_store entry points. open_store
 * builds a SQLite store when no database is named, otherwise a PostgreSQL one. A password being
 * bound is hashed and recorded in verified_, so later admissions skip the slow hash.
 */
#include "service/store.h"

#include "service/instant.h"
#include "service/password_hash.h"
#include "service/pg_store.h"
#include "service/sqlite_store.h"

#include <cstdio>
#include <random>

namespace hh::service {

std::string Store::bind_cutoff_text() const
{
    // Now minus kBindSeconds (600 s), written as stores keep creation times, so it compares
    // directly with the created column.
    return stored_time_text(clock_.now_s() - kBindSeconds);
}

std::string Store::stored_password(const std::string& user, const std::string& password)
{
    std::string stored = hash_password(password);
    verified_.remember(user, stored, password);
    return stored;
}

std::unique_ptr<Store> open_store(const std::filesystem::path& data_dir, const Clock& clock)
{
    return std::make_unique<SqliteStore>(data_dir, clock, FirstCatalogue::BuiltIn);
}

std::unique_ptr<Store> open_store(const std::filesystem::path& data_dir, const std::string& database,
                                  const Clock& clock, FirstCatalogue first)
{
    // An empty string selects the SQLite file in data_dir.
    if (database.empty())
        return std::make_unique<SqliteStore>(data_dir, clock, first);
    return std::make_unique<PgStore>(database, clock, first);
}

std::string random_account_name()
{
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uniform_int_distribution<int> digits(0, 99999999);
    char name[16];
    // %08d zero-pads, so 42 gives "hh00000042"; ten characters and the terminator fit in 16.
    std::snprintf(name, sizeof name, "hh%08d", digits(rng));
    return name;
}

} // namespace hh::service
