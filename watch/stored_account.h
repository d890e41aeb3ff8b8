#pragma once
// The anonymous account as the client stored it in the settings row (table xxb), read
// without creating or changing the row: the watcher only uses an account, it never asks
// for one.
#include <QString>
#include <optional>

namespace hh {

class AppSettings;
class Database;

struct StoredAccount {
    QString user;
    QString password;
};

// nullopt while the row, its name or its password is missing (the client has not yet
// received an account). Throws CipherError when a field cannot be deciphered.
std::optional<StoredAccount> stored_account(Database& db, const AppSettings& settings);

} // namespace hh
