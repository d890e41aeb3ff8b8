#include "store/rekey.h"

#include "store/database.h"
#include "store/prepared_key.h"
#include "store/sqlite.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace hh {
namespace {

struct ConnectionClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionClose>;

struct StatementFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

QString engine_error(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// The first column of the first row, as text; empty on failure.
QString single_text(sqlite3* db, const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return {};
    const Statement statement(raw);
    if (sqlite3_step(raw) != SQLITE_ROW)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
}

bool run(sqlite3* db, const QByteArray& sql)
{
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Flushes a file, or a folder's entries, to the disk.
bool sync_path(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

void remove_copy(const QString& copy)
{
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-journal"));
}

} // namespace

QString rekey_copy_path(const QString& path)
{
    return path + QStringLiteral(".rekey");
}

QString rekey_file(const QString& path, const QString& password, const QByteArray& hex)
{
    const QByteArray new_key = raw_key_statement(hex);
    if (new_key.isEmpty())
        return QStringLiteral("the new key is not hex digits");
    const QString copy = rekey_copy_path(path);
    // What a killed attempt left is never a file in use: the rename alone makes it one.
    remove_copy(copy);

    const QString outcome = [&]() -> QString {
        sqlite3* raw = nullptr;
        // Without the create flag nothing is made where the file should be; the copy is
        // made empty first (readable by the user alone), and an empty file is a new database.
        const int made = ::open(QFile::encodeName(copy).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made < 0)
            return QString::fromLocal8Bit(strerror(errno));
        ::close(made);
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        const Connection db(raw);
        if (rc != SQLITE_OK)
            return raw ? engine_error(raw) : QStringLiteral("out of memory");
        sqlite3_busy_timeout(raw, 5000);
        // The key is only checked when a page is read.
        if (!run(raw, pragma_key_statement(password).toUtf8()) || !run(raw, "select count(*) from sqlite_master"))
            return engine_error(raw);
        // Leaving WAL needs the only connection: another program's (the watcher's) open
        // file would go on in a log beside a file that is no longer its own. The log is
        // copied in and removed, so the whole content is in the file.
        if (single_text(raw, "PRAGMA journal_mode=DELETE").compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
            return QStringLiteral("another program has the file open");
        // Held until the connection closes: nobody writes the old file while it is copied.
        if (!run(raw, "PRAGMA locking_mode=EXCLUSIVE") || !run(raw, "BEGIN EXCLUSIVE") || !run(raw, "COMMIT"))
            return QStringLiteral("another program has the file open");
        const QString version = single_text(raw, "PRAGMA user_version");
        sqlite3_stmt* attach_raw = nullptr;
        if (sqlite3_prepare_v2(raw, "ATTACH DATABASE ?1 AS rekeyed KEY ?2", -1, &attach_raw, nullptr) != SQLITE_OK)
            return engine_error(raw);
        {
            const Statement attach(attach_raw);
            const QByteArray copy_name = QFile::encodeName(copy);
            const QByteArray key_text = "x'" + hex + "'";
            sqlite3_bind_text(attach_raw, 1, copy_name.constData(), int(copy_name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(attach_raw, 2, key_text.constData(), int(key_text.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(attach_raw) != SQLITE_DONE)
                return engine_error(raw);
        }
        // synchronous=FULL: the copy's commit is on the disk before the rename below.
        if (!run(raw, "PRAGMA rekeyed.synchronous=FULL") || !run(raw, "SELECT sqlcipher_export('rekeyed')")
            || !run(raw, "PRAGMA rekeyed.user_version=" + QByteArray::number(version.toLongLong())))
            return engine_error(raw);
        if (!run(raw, "DETACH DATABASE rekeyed"))
            return engine_error(raw);
        return {};
    }();
    if (!outcome.isEmpty()) {
        remove_copy(copy);
        return outcome;
    }
    // The old file's log was taken in when it left WAL; one that is there now belongs to a
    // program that opened the file meanwhile and must not meet the new file.
    if (QFileInfo(path + QStringLiteral("-wal")).size() > 0) {
        remove_copy(copy);
        return QStringLiteral("another program has the file open");
    }
    // The copy keeps what the owner may do with the old file; nobody else may read it.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        ::chmod(QFile::encodeName(copy).constData(), st.st_mode & 0700);
    if (!sync_path(copy, O_RDONLY)) {
        remove_copy(copy);
        return QStringLiteral("the new file cannot be synced");
    }
    if (::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(strerror(errno));
        remove_copy(copy);
        return why;
    }
    sync_path(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
    return {};
}

} // namespace hh
