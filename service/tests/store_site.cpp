/*
 * Builds a test's store site and reaches its database directly, past the Store. A PostgreSQL site
 * gets a schema named from the process id and a process-wide counter, so parallel test processes,
 * and several sites in one process, get distinct schemas. Its connection string points the search
 * path at that schema, and the destructor drops the schema with everything in it. A SQLite site is
 * only a data folder under the temporary directory, and exec and number open the store's file
 * there, so they see what stores have committed.
 */
#include "store_site.h"

#include "service/pg_db.h"
#include "service/sqlite_db.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace hh::service::test {
namespace {

// An unset or empty variable throws, with a message telling how to run the test.
std::string cluster()
{
    const char* conninfo = std::getenv("HHBJ_TEST_POSTGRES");
    if (!conninfo || !*conninfo)
        throw std::runtime_error("HHBJ_TEST_POSTGRES is not set: run this test through scripts/with_postgres.sh "
                                 "(ctest does), or pass --gtest_filter=*Sqlite* to leave PostgreSQL out");
    return conninfo;
}

} // namespace

std::string kind_name(StoreKind kind)
{
    return kind == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}

StoreSite::StoreSite(StoreKind kind) : kind_(kind)
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    data_dir_ = dir_.filePath("data").toStdString();
    if (kind_ == StoreKind::Postgres) {
        static std::atomic_int sites{0};
        schema_ = "site_" + std::to_string(getpid()) + "_" + std::to_string(++sites);
        const std::string base = cluster();
        // The schema must exist before any store connects, since the search path set below sends
        // every table name into it.
        PgConnection(base).exec_script("CREATE SCHEMA " + schema_);
        // Every connection of the store finds its tables in the site's own schema.
        database_ = base + " options='-csearch_path=" + schema_ + "'";
    }
}

StoreSite::~StoreSite()
{
    // SQLite sites have no schema; their folder goes with the QTemporaryDir member.
    if (schema_.empty())
        return;
    try {
        PgConnection(cluster()).exec_script("DROP SCHEMA " + schema_ + " CASCADE");
    } catch (const std::exception&) {
        // The cluster is thrown away at the end anyway.
    }
}

std::unique_ptr<Store> StoreSite::open(const Clock& clock) const
{
    return open_store(data_dir_, database_, clock);
}

std::vector<std::string> StoreSite::options() const
{
    if (kind_ == StoreKind::Postgres)
        return {"--db", database_, "--data", data_dir_};
    return {"--data", data_dir_};
}

void StoreSite::exec(const std::string& sql) const
{
    if (kind_ == StoreKind::Postgres) {
        PgConnection(database_).exec_script(sql);
        return;
    }
    // The folder is made first so raw SQL can seed a file before any store has opened it, as the
    // upgrade tests do.
    std::filesystem::create_directories(data_dir_);
    Connection(std::filesystem::path(data_dir_) / Store::kFileName).exec(sql);
}

std::int64_t StoreSite::number(const std::string& sql) const
{
    if (kind_ == StoreKind::Postgres)
        return PgConnection(database_).run(sql).int_at(0, 0);
    Connection db(std::filesystem::path(data_dir_) / Store::kFileName);
    Query q(db, sql);
    if (!q->step())
        throw std::runtime_error("no row: " + sql);
    return q->int_at(0);
}

} // namespace hh::service::test
