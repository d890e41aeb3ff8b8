#pragma once
// Which key opens hhmd.dat, and opening it with that key.
//
// By default the key is a random one made for this user on first start and kept in the
// desktop's keyring (platform/secret_store.h, item name "hhmd.dat"). A file still keyed
// with db_password is rekeyed to it once (store/rekey.h) and from then on opens only with
// it. Where no keyring answers, db_password keys the file as before, and the caller is
// given a notice to show once. db_key_source=setting keeps db_password throughout.
#include "store/database.h"
#include "store/prepared_key.h"

#include <QString>

#include <memory>
#include <optional>

namespace hh {

class AppSettings;

// The keyring item that holds the key: `secret-tool lookup application hhbj name hhmd.dat`.
inline constexpr char kDatabaseKeyName[] = "hhmd.dat";

// Whether the settings ask for the keyring's key (anything but db_key_source=setting).
bool uses_keyring(const AppSettings& settings);

// The keyring's key, made and stored first when the keyring holds none. Talks to the
// session bus: not on the window's thread.
KeptKey keyring_database_key();

// Starts working out the key of the file at path as the settings say, on a worker.
PreparedKey prepare_database_key(const QString& path, const AppSettings& settings);

struct OpenedDatabase {
    std::unique_ptr<Database> db;          // null when the file cannot be used
    std::optional<DatabaseFault> fault;    // why not
    QString notice;                        // what the user is told once, in Chinese; may be empty
};

// Checks and opens the file with the prepared key, rekeying a file that only the password
// opens to the keyring's key first. Throws StoreError only when a file that passed the
// checks fails to open.
OpenedDatabase open_database(const QString& path, const AppSettings& settings, PreparedKey& prepared);

// open_database() with a key worked out here; a fault throws StoreError with its message.
std::unique_ptr<Database> open_database(const QString& path, const AppSettings& settings, QString* notice = nullptr);

} // namespace hh
