#pragma once
// The store's SQL layer on one SQLite file. Reads run in parallel, each thread on a
// connection of its own; writes of this process queue on one lock before they ask the
// engine for its write lock, which another process (the price tools) may hold.
#include "service/sql_engine.h"
#include "service/sqlite_db.h"

#include <filesystem>
#include <mutex>

namespace hh::service {

class SqliteEngine final : public SqlEngine {
public:
    explicit SqliteEngine(std::filesystem::path file) : pool_(std::move(file)) {}
    std::unique_ptr<SqlSession> session() override;

private:
    ConnectionPool pool_;
    std::mutex write_mutex_;
};

} // namespace hh::service
