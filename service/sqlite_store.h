#pragma once
// The store in one SQLite file in the data folder.
#include "service/sql_store.h"

#include <filesystem>

namespace hh::service {

class SqliteStore final : public SqlStore {
public:
    // Creates the folder and the file when missing, brings an older file's tables up to
    // date and seeds an empty file with the built-in catalogue (unless `first` says none).
    SqliteStore(const std::filesystem::path& data_dir, const Clock& clock, FirstCatalogue first);
};

} // namespace hh::service
