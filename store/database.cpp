#include "store/database.h"

#include "store/favourites_table.h"
#include "store/picture_index_table.h"
#include "store/prepared_key.h"
#include "store/results_table.h"
#include "store/schema.h"
#include "store/settings_table.h"
#include "store/sqlite.h"
#include "store/statement.h"
#include "store/statement_cache.h"
#include "store/word_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hh {

using detail::Statement;
using detail::throw_engine_error;

namespace {

void run_plain(sqlite3* db, const QString& sql)
{
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw_engine_error(db);
}

// Whether this process may write the path. The superuser may write anything, so for it a
// path that nobody may write counts as read-only: the owner has marked it so.
bool may_write(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::access(native.constData(), W_OK) != 0)
        return false;
    if (::geteuid() != 0)
        return true;
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Owns a connection that only reads. Even a reading connection to a database in WAL mode
// makes the engine's log and index files beside it, and cannot remove them again; without
// a log left by an earlier run the whole database is in the file, so it is read as
// unchangeable and nothing is made. A log that is there is read as usual.
class ReadOnlyConnection {
public:
    explicit ReadOnlyConnection(const QString& path)
    {
        if (QFileInfo::exists(path + QStringLiteral("-wal"))) {
            rc_ = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
        } else {
            const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
            rc_ = sqlite3_open_v2(uri.constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        }
    }
    ~ReadOnlyConnection() { sqlite3_close_v2(db_); }
    ReadOnlyConnection(const ReadOnlyConnection&) = delete;
    ReadOnlyConnection& operator=(const ReadOnlyConnection&) = delete;
    int open_result() const { return rc_; }
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    int rc_ = SQLITE_OK;
};

// The table names present in the file, or the engine's failure (its code and text).
struct TableListing {
    QStringList tables;
    int error = SQLITE_OK;
    QString error_text;
};

// Keys the connection with the keying statement and lists its tables. Keying reads
// nothing and writes nothing; the first read checks the key (and, keyed with the
// password, derives it first).
TableListing list_tables(sqlite3* db, int open_result, const QByteArray& keying)
{
    TableListing listing;
    auto fail = [&](int rc) {
        listing.error = rc;
        listing.error_text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        return listing;
    };
    if (open_result != SQLITE_OK)
        return fail(open_result);
    int rc = sqlite3_exec(db, keying.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return fail(rc);
    sqlite3_stmt* raw = nullptr;
    rc = sqlite3_prepare_v2(db, "select name from sqlite_master where type = 'table'", -1, &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);
    if (rc != SQLITE_OK)
        return fail(rc);
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        listing.tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
    if (rc != SQLITE_DONE)
        return fail(rc);
    return listing;
}

DatabaseFault fault(DatabaseFault::Kind kind, const QString& path, const QString& problem, const QString& remedy)
{
    const QString file = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    return {kind, QStringLiteral("数据库文件 %1 无法使用：%2\n%3").arg(file, problem, remedy), {}};
}

} // namespace

namespace {

// What can be told of the file without the engine: there, a file, not empty, writable
// where it lies.
std::optional<DatabaseFault> file_fault(const QString& path)
{
    using Kind = DatabaseFault::Kind;
    const QFileInfo info(path);
    const QString file = QDir::toNativeSeparators(info.absoluteFilePath());
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    const QString make_new = QStringLiteral("用 hhbj-mkdb %1 新建一个空数据库").arg(file);
    const QString keep_old = QStringLiteral("请先把它改名保存（其中的数据不会丢失），再") + make_new + QStringLiteral("。");
    if (!info.exists() && !info.isSymLink())
        return fault(Kind::Missing, path, QStringLiteral("文件不存在。"), QStringLiteral("请") + make_new + QStringLiteral("。"));
    if (!info.isFile())
        return fault(Kind::NotAFile, path, QStringLiteral("这不是一个普通文件。"), keep_old);
    if (info.size() == 0)
        return fault(Kind::Empty, path, QStringLiteral("文件是空的（0 字节），不是数据库。"),
                     QStringLiteral("请删除这个空文件，再") + make_new + QStringLiteral("。"));
    if (!may_write(path))
        return fault(Kind::ReadOnlyFile, path, QStringLiteral("文件是只读的，程序无法在其中保存数据。"),
                     QStringLiteral("请给文件加上写权限（例如 chmod u+w %1），或把它复制到可写的位置；也可以").arg(file)
                         + make_new + QStringLiteral("。"));
    if (!may_write(info.absolutePath()))
        return fault(Kind::ReadOnlyFolder, path,
                     QStringLiteral("所在文件夹 %1 不可写，程序无法在数据库旁建立它的日志文件。").arg(folder),
                     QStringLiteral("请给这个文件夹加上写权限，或把数据库放到可写的文件夹；也可以在可写的文件夹中")
                         + make_new + QStringLiteral("。"));
    return std::nullopt;
}

// What the engine told of the file: opened with the password, holding the five tables.
std::optional<DatabaseFault> content_fault(const QString& path, const TableListing& listing)
{
    using Kind = DatabaseFault::Kind;
    const QString file = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    const QString keep_old = QStringLiteral("请先把它改名保存（其中的数据不会丢失），再") +
                             QStringLiteral("用 hhbj-mkdb %1 新建一个空数据库").arg(file) + QStringLiteral("。");
    if (listing.error == SQLITE_NOTADB)
        return fault(Kind::Unreadable, path,
                     QStringLiteral("它不是本程序的数据库，或者数据库密码不对（数据库引擎：%1）。").arg(listing.error_text),
                     QStringLiteral("若数据库设有其他密码，请在 hhbj.ini 中用 db_password 设定；否则") + keep_old);
    if (listing.error != SQLITE_OK)
        return fault(Kind::Unreadable, path, QStringLiteral("无法读取（数据库引擎：%1）。").arg(listing.error_text),
                     QStringLiteral("请检查文件是否完好、是否被其他程序占用；若已损坏，") + keep_old);
    QStringList missing;
    for (const QLatin1String table : {word_table::name, results_table::name, favourites_table::name,
                                      picture_index_table::name, settings_table::name}) {
        if (!listing.tables.contains(QString(table), Qt::CaseInsensitive))
            missing << QString(table);
    }
    if (!missing.isEmpty()) {
        DatabaseFault f = fault(Kind::MissingTables, path,
                                QStringLiteral("缺少数据表 %1。").arg(missing.join(QStringLiteral("、"))), keep_old);
        f.missing = missing;
        return f;
    }
    return std::nullopt;
}

} // namespace

std::optional<DatabaseFault> Database::check(const QString& path, const QString& password,
                                             const QByteArray& kept_keying)
{
    if (auto f = file_fault(path))
        return f;
    if (!kept_keying.isEmpty()) {
        const ReadOnlyConnection connection(path);
        const TableListing listing = list_tables(connection.get(), connection.open_result(), kept_keying);
        if (listing.error != SQLITE_NOTADB)
            return content_fault(path, listing);
    }
    const ReadOnlyConnection connection(path);
    return content_fault(path, list_tables(connection.get(), connection.open_result(),
                                           pragma_key_statement(password).toUtf8()));
}

std::unique_ptr<Database> Database::open_checked(const QString& path, const QString& password)
{
    std::optional<DatabaseFault> f;
    auto db = open_checked(path, password, f);
    if (f)
        throw StoreError(f->message.toStdString());
    return db;
}

std::unique_ptr<Database> Database::open_checked(const QString& path, const QString& password,
                                                 std::optional<DatabaseFault>& found, PreparedKey* prepared)
{
    found = file_fault(path);
    if (found)
        return nullptr;
    // The checks run on the connection that is then used: deriving the key from the
    // password is most of the cost of opening, and this way it is done once (or not at
    // all here, when it was prepared). Without the create flag nothing is made; the
    // engine's log files of a file in WAL mode come only with a good key, and go again,
    // empty, when the connection closes.
    const QByteArray with_password = pragma_key_statement(password).toUtf8();
    QByteArray keying = prepared ? prepared->take_statement() : QByteArray();
    // A prepared key the file does not take (a file made with other cipher settings) is
    // no verdict: the password decides, as without one.
    auto listed = [&](sqlite3* db, int open_result, auto reopen) {
        TableListing listing = list_tables(db, open_result, keying.isEmpty() ? with_password : keying);
        if (!keying.isEmpty() && listing.error == SQLITE_NOTADB) {
            keying.clear();
            auto [again, again_result] = reopen();
            listing = list_tables(again, again_result, with_password);
        }
        return listing;
    };
    // A log left by an earlier run would be copied into the file when a connection that
    // may write closes: such a file is checked without writing first, as check() does.
    if (QFileInfo::exists(path + QStringLiteral("-wal"))) {
        std::optional<ReadOnlyConnection> connection(std::in_place, path);
        found = content_fault(path, listed(connection->get(), connection->open_result(), [&] {
                                  connection.emplace(path);
                                  return std::pair(connection->get(), connection->open_result());
                              }));
        connection.reset();
        if (found)
            return nullptr;
        auto opened = open_keyed(path, keying.isEmpty() ? with_password : keying, SQLITE_OPEN_READWRITE);
        opened->keyed_with_password_ = keying.isEmpty();
        return opened;
    }
    std::unique_ptr<Database> db;
    auto connect = [&] {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        db.reset(new Database(raw, path));
        // Another program's writer (the watcher) is waited for, not taken for a fault.
        if (raw)
            sqlite3_busy_timeout(raw, 5000);
        return std::pair(raw, rc);
    };
    const auto [raw, rc] = connect();
    found = content_fault(path, listed(raw, rc, connect));
    if (found)
        return nullptr;
    db->keyed_with_password_ = keying.isEmpty();
    db->configure();
    return db;
}

QString pragma_key_statement(const QString& password)
{
    QString quoted = password;
    quoted.replace('\'', "''");
    return "PRAGMA key = '" + quoted + "'";
}

Database::Database(sqlite3* db, QString path)
    : db_(db), path_(std::move(path)), statements_(std::make_unique<detail::StatementCache>(db))
{
}

Database::~Database()
{
    // Statements are finalized before the connection they belong to.
    statements_.reset();
    sqlite3_close_v2(db_);
}

std::unique_ptr<Database> Database::open(const QString& path, const QString& password)
{
    return open_with(path, password, SQLITE_OPEN_READWRITE);
}

std::unique_ptr<Database> Database::open_with(const QString& path, const QString& password,
                                              int flags)
{
    return open_keyed(path, pragma_key_statement(password).toUtf8(), flags);
}

std::unique_ptr<Database> Database::open_keyed(const QString& path, const QByteArray& keying, int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    // The engine hands out a handle even when opening fails; it is owned from here on.
    std::unique_ptr<Database> db(new Database(raw, path));
    if (rc != SQLITE_OK) {
        if (!raw)
            throw StoreError(sqlite3_errstr(rc));
        throw_engine_error(raw);
    }
    if (sqlite3_exec(raw, keying.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw_engine_error(raw);
    // The key is only checked when a page is read: a wrong one fails here.
    run_plain(raw, "select count(*) from sqlite_master");
    db->configure();
    return db;
}

void Database::configure()
{
    sqlite3* raw = db_;
    // WAL with synchronous=NORMAL keeps the file consistent through a crash or power
    // loss (at worst the last commits are lost) while each row stored on its own stays
    // cheap; the timeout lets a second connection wait out a writer instead of failing.
    run_plain(raw, "PRAGMA journal_mode=WAL");
    run_plain(raw, "PRAGMA synchronous=NORMAL");
    // Every row is its own commit, so a result page adds thousands of frames to the log;
    // copying them back every 1,000 frames (the default) spent more on the copies and
    // their syncs than on the rows. Ten thousand frames of 1 KiB keep the log near 10 MB.
    run_plain(raw, "PRAGMA wal_autocheckpoint=10000");
    run_plain(raw, "PRAGMA foreign_keys=OFF");
    sqlite3_busy_timeout(raw, 5000);
}

void Database::create(const QString& path, const QString& password)
{
    create_keyed(path, pragma_key_statement(password).toUtf8());
}

void Database::create_keyed(const QString& path, const QByteArray& keying)
{
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        throw StoreError(QString("%1 exists").arg(path).toStdString());
    // Readable by its user alone, whatever the umask: the file is made empty first (an
    // empty file is a new database to the engine), and the engine gives its log files the
    // database file's permissions.
    const int made = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0)
        throw StoreError(QString("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))).toStdString());
    const bool owner_only = ::fchmod(made, 0600) == 0;
    ::close(made);
    try {
        if (!owner_only)
            throw StoreError(QString("%1: cannot make it private").arg(path).toStdString());
        auto db = open_keyed(path, keying, SQLITE_OPEN_READWRITE);
        run_plain(db->db_, "BEGIN");
        try {
            run_plain(db->db_, schema_sql());
            run_plain(db->db_, "COMMIT");
        } catch (...) {
            sqlite3_exec(db->db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (...) {
        // A half-made file would be taken for a delivered one on the next start.
        QFile::remove(path);
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
        throw;
    }
}

void Database::set_busy_timeout_ms(int ms)
{
    sqlite3_busy_timeout(db_, ms);
}

void Database::exec(const QString& sql, const QVariantList& params)
{
    // A text of one statement runs on its kept prepared statement.
    if (auto st = statements_->single(sql)) {
        const int count = (*st)->parameter_count();
        if (count > params.size())
            throw StoreError(QString("the statement needs more than %1 parameters")
                                 .arg(params.size())
                                 .toStdString());
        if (count < params.size())
            throw StoreError(QString("%1 parameters given, the statement takes %2")
                                 .arg(params.size())
                                 .arg(count)
                                 .toStdString());
        for (int i = 1; i <= count; ++i)
            (*st)->bind(i, params[i - 1]);
        while ((*st)->step()) {
        }
        return;
    }
    const QByteArray text = sql.toUtf8();
    const char* pos = text.constData();
    const char* const end = pos + text.size();
    qsizetype used = 0;
    // Every statement of the text runs in turn; each takes the next parameters it needs.
    while (pos < end) {
        Statement st(db_, pos, int(end - pos), &pos);
        if (st.empty())
            break;
        const int count = st.parameter_count();
        if (used + count > params.size())
            throw StoreError(QString("the statement needs more than %1 parameters")
                                 .arg(params.size())
                                 .toStdString());
        for (int i = 1; i <= count; ++i)
            st.bind(i, params[used++]);
        while (st.step()) {
        }
    }
    if (used != params.size())
        throw StoreError(QString("%1 parameters given, the statement takes %2")
                             .arg(params.size())
                             .arg(used)
                             .toStdString());
}

} // namespace hh
