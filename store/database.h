#pragma once
// The one connection to hhmd.dat (SQLCipher). Only store/ sees the engine's header.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>
#include <stdexcept>

struct sqlite3;

namespace hh {

namespace detail {
class StatementCache;
}
class PreparedKey;

// Carries the engine's own error text.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why a database file cannot be used, found before anything is written to it.
struct DatabaseFault {
    enum class Kind {
        Missing,          // no file at the path
        NotAFile,         // a folder or a device
        Empty,            // zero bytes: the engine would take it for a new database and write one
        ReadOnlyFile,
        ReadOnlyFolder,   // the engine keeps its log files beside the database
        Unreadable,       // not a database of ours, or the password is wrong
        MissingTables,    // one or more of the five tables
    };
    Kind kind;
    QString message;        // names the file, the problem and the remedy (hhbj-mkdb), in Chinese
    QStringList missing;    // MissingTables: the table names
};

class Database {
public:
    // Checks the file the client is about to open: whether it exists, is a file with
    // content, can be written where it lies, opens with the password and holds the five
    // tables. Reads only; never creates, changes or keys a file.
    // kept_keying, when given, is tried first (a key kept in the keyring, raw_key_statement()).
    static std::optional<DatabaseFault> check(const QString& path, const QString& password,
                                              const QByteArray& kept_keying = {});
    // check(), then open(); a fault throws StoreError with its message, nothing written.
    static std::unique_ptr<Database> open_checked(const QString& path, const QString& password);
    // The same on one connection, with the key derived once: a fault is put in `fault`
    // and no database is returned; a failure to open a file that passed throws StoreError.
    // With a prepared key the connection is keyed with it, and the password is only
    // used when the file does not take that key.
    static std::unique_ptr<Database> open_checked(const QString& path, const QString& password,
                                                  std::optional<DatabaseFault>& fault,
                                                  PreparedKey* prepared = nullptr);
    // Opens an existing file keyed with the password. A missing file or a wrong
    // password throws StoreError with the engine's text.
    static std::unique_ptr<Database> open(const QString& path, const QString& password);
    // Creates a new file with every table of schema_sql(); refuses (throws) when the path exists.
    static void create(const QString& path, const QString& password);
    // The same keyed with a keying statement (raw_key_statement() of a kept key).
    static void create_keyed(const QString& path, const QByteArray& keying);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs a statement that returns no rows; parameters are bound, never spliced.
    void exec(const QString& sql, const QVariantList& params = {});
    // How long a statement waits for another program's lock before it fails (5 s when
    // opened). The window's connection waits far less: its thread must not freeze.
    void set_busy_timeout_ms(int ms);
    QString path() const { return path_; }
    // Whether open_checked() had to key the connection with the password because the
    // prepared key did not open the file.
    bool keyed_with_password() const { return keyed_with_password_; }
    sqlite3* handle() const { return db_; }
    // The connection's prepared statements, for the store's own use.
    detail::StatementCache& statements() { return *statements_; }

private:
    Database(sqlite3* db, QString path);
    static std::unique_ptr<Database> open_with(const QString& path, const QString& password,
                                               int flags);
    // keying: the PRAGMA key statement to run first.
    static std::unique_ptr<Database> open_keyed(const QString& path, const QByteArray& keying, int flags);
    // The connection's modes, once it is keyed and read.
    void configure();
    sqlite3* db_;
    QString path_;
    std::unique_ptr<detail::StatementCache> statements_;
    bool keyed_with_password_ = false;
};

// The text of a PRAGMA key statement for a password: the one place a value is
// written into SQL as a literal, because PRAGMA takes no parameters.
QString pragma_key_statement(const QString& password);

} // namespace hh
