#include "service/store.h"

#include "service/sqlite_store.h"

#include <ctime>

namespace hh::service {

std::unique_ptr<Store> open_store(const std::filesystem::path& data_dir)
{
    return std::make_unique<SqliteStore>(data_dir);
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
