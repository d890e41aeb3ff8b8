#include "service/store.h"

#include "service/pg_store.h"
#include "service/sqlite_store.h"

#include <cstdio>
#include <ctime>
#include <random>

namespace hh::service {

std::unique_ptr<Store> open_store(const std::filesystem::path& data_dir)
{
    return std::make_unique<SqliteStore>(data_dir);
}

std::unique_ptr<Store> open_store(const std::filesystem::path& data_dir, const std::string& database)
{
    if (database.empty())
        return open_store(data_dir);
    return std::make_unique<PgStore>(database);
}

std::string random_account_name()
{
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uniform_int_distribution<int> digits(0, 99999999);
    char name[16];
    std::snprintf(name, sizeof name, "hh%08d", digits(rng));
    return name;
}

std::string local_time_text()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

} // namespace hh::service
