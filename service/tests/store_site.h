#pragma once
// Where a test's store lives: a fresh temporary folder for SQLite, or a fresh schema of
// its own in the throw-away PostgreSQL cluster that scripts/with_postgres.sh starts and
// names in HHBJ_TEST_POSTGRES. Tests that take the store kind as their parameter run the
// same cases on both.
#include "service/store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace hh::service::test {

enum class StoreKind { Sqlite, Postgres };

// "Sqlite" or "Postgres", for the names of parameterised tests.
std::string kind_name(StoreKind kind);
inline std::string kind_param_name(const ::testing::TestParamInfo<StoreKind>& info) { return kind_name(info.param); }
inline void PrintTo(StoreKind kind, std::ostream* out) { *out << kind_name(kind); }

class StoreSite {
public:
    // Throws, saying how to run the test, when PostgreSQL is asked for and no cluster
    // is named in the environment.
    explicit StoreSite(StoreKind kind);
    ~StoreSite();
    StoreSite(const StoreSite&) = delete;
    StoreSite& operator=(const StoreSite&) = delete;

    StoreKind kind() const { return kind_; }
    // A store on this site, as hhbj-service would open it; its times come from `clock`.
    std::unique_ptr<Store> open(const Clock& clock = system_clock()) const;
    // The command-line options naming this site: --data DIR, or --db DATABASE and the
    // data folder where a service on it keeps its files.
    std::vector<std::string> options() const;
    // Runs fixed SQL straight on the database, past the store.
    void exec(const std::string& sql) const;
    // The first column of the first row of a query, past the store.
    std::int64_t number(const std::string& sql) const;

private:
    StoreKind kind_;
    QTemporaryDir dir_;
    std::string data_dir_;
    std::string schema_;    // PostgreSQL: the schema this site's tables live in
    std::string database_;  // PostgreSQL: a connection string whose search path is that schema
};

} // namespace hh::service::test
