// A database file that cannot be used is named with its problem and the remedy before
// anything is written to it.
#include "store/database.h"
#include "store/favourites_table.h"
#include "store/picture_index_table.h"
#include "store/prepared_key.h"
#include "testing/stored_rows.h"
#include "store/results_table.h"
#include "store/schema.h"
#include "store/settings_table.h"
#include "store/word_table.h"
#include "store/sqlite.h"
#include "testing/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace hh {
namespace {

const QString kPassword = "tqzbmvej19871224";

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Makes a database whose tables are the five less those named.
void make_db_without(const QString& path, const QStringList& dropped)
{
    Database::create(path, kPassword);
    auto db = Database::open(path, kPassword);
    for (const QString& table : dropped)
        db->exec(QStringLiteral("drop table %1").arg(table));
}

// Everything about the folder that a write could change: names, sizes and contents.
QString folder_state(const QString& folder)
{
    QString state;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        state += info.fileName() + ' ' + QString::number(info.size()) + ' ';
        QFile f(info.filePath());
        if (info.isFile() && f.open(QIODevice::ReadOnly))
            state += QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        state += '\n';
    }
    return state;
}

struct FaultCase {
    const char* name;
    // Prepares the state in the folder; returns the path to check.
    std::function<QString(const QString& folder)> prepare;
    DatabaseFault::Kind kind;
    std::vector<const char*> problem;   // parts of the message besides the path and the remedy
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class DatabaseCheckTest : public ::testing::TestWithParam<FaultCase> {
protected:
    void TearDown() override
    {
        // Read-only folders and files must be removable again.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(dir.file("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    hh::testing::TempWorkDir dir;
};

TEST_P(DatabaseCheckTest, NamesTheFileTheProblemAndTheRemedyAndWritesNothing)
{
    const FaultCase& c = GetParam();
    const QString path = c.prepare(dir.path());
    const QString folder = QFileInfo(path).absolutePath();
    const QString before = folder_state(folder);

    const auto fault = Database::check(path, kPassword);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->kind, c.kind);
    const QString& message = fault->message;
    EXPECT_TRUE(message.contains(QFileInfo(path).absoluteFilePath())) << message.toStdString();
    EXPECT_TRUE(message.contains("hhbj-mkdb")) << message.toStdString();
    for (const char* part : c.problem)
        EXPECT_TRUE(message.contains(QString::fromUtf8(part))) << part << " not in " << message.toStdString();

    try {
        Database::open_checked(path, kPassword);
        ADD_FAILURE() << "opened";
    } catch (const StoreError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), message);
    }
    // A key prepared ahead changes nothing of the verdict or the message.
    PreparedKey key = PreparedKey::start(path, kPassword);
    std::optional<DatabaseFault> with_key;
    EXPECT_EQ(Database::open_checked(path, kPassword, with_key, &key), nullptr);
    ASSERT_TRUE(with_key.has_value());
    EXPECT_EQ(with_key->message, message);
    EXPECT_EQ(folder_state(folder), before);
    EXPECT_EQ(QFileInfo::exists(path), c.kind != DatabaseFault::Kind::Missing);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DatabaseCheckTest,
    ::testing::Values(
        FaultCase{"Missing", [](const QString& f) { return f + "/hhmd.dat"; }, DatabaseFault::Kind::Missing,
                  {"文件不存在"}},
        FaultCase{"Folder",
                  [](const QString& f) {
                      QDir(f).mkdir("hhmd.dat");
                      return f + "/hhmd.dat";
                  },
                  DatabaseFault::Kind::NotAFile, {"不是一个普通文件"}},
        // A named pipe would hold the start for ever if anything opened it to read.
        FaultCase{"NamedPipe",
                  [](const QString& f) {
                      EXPECT_EQ(::mkfifo(QFile::encodeName(f + "/hhmd.dat").constData(), 0600), 0);
                      return f + "/hhmd.dat";
                  },
                  DatabaseFault::Kind::NotAFile, {"不是一个普通文件"}},
        FaultCase{"ZeroBytes",
                  [](const QString& f) {
                      write_file(f + "/hhmd.dat", {});
                      return f + "/hhmd.dat";
                  },
                  DatabaseFault::Kind::Empty, {"0 字节"}},
        FaultCase{"NotADatabase",
                  [](const QString& f) {
                      write_file(f + "/hhmd.dat", "keep me: these are someone's notes, not a database\n");
                      return f + "/hhmd.dat";
                  },
                  DatabaseFault::Kind::Unreadable, {"不是本程序的数据库", "db_password", "not a database"}},
        FaultCase{"WrongPassword",
                  [](const QString& f) {
                      Database::create(f + "/hhmd.dat", "another password");
                      return f + "/hhmd.dat";
                  },
                  DatabaseFault::Kind::Unreadable, {"密码不对", "db_password"}},
        FaultCase{"ReadOnlyFile",
                  [](const QString& f) {
                      Database::create(f + "/hhmd.dat", kPassword);
                      QFile::setPermissions(f + "/hhmd.dat", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
                      return f + "/hhmd.dat";
                  },
                  DatabaseFault::Kind::ReadOnlyFile, {"只读", "chmod u+w"}},
        FaultCase{"ReadOnlyFolder",
                  [](const QString& f) {
                      QDir(f).mkdir("ro");
                      Database::create(f + "/ro/hhmd.dat", kPassword);
                      QFile::setPermissions(f + "/ro", QFile::ReadOwner | QFile::ExeOwner);
                      return f + "/ro/hhmd.dat";
                  },
                  DatabaseFault::Kind::ReadOnlyFolder, {"/ro 不可写"}},
        FaultCase{"NoWordTable",
                  [](const QString& f) {
                      make_db_without(f + "/hhmd.dat", {QString(word_table::name)});
                      return f + "/hhmd.dat";
                  },
                  DatabaseFault::Kind::MissingTables, {"缺少数据表 word。"}},
        FaultCase{"NoResultsOrSettingsTable",
                  [](const QString& f) {
                      make_db_without(f + "/hhmd.dat", {QString(results_table::name), QString(settings_table::name)});
                      return f + "/hhmd.dat";
                  },
                  DatabaseFault::Kind::MissingTables, {"缺少数据表 cxnr、xxb。"}},
        FaultCase{"NoFavouritesTable",
                  [](const QString& f) {
                      make_db_without(f + "/hhmd.dat", {QString(favourites_table::name)});
                      return f + "/hhmd.dat";
                  },
                  DatabaseFault::Kind::MissingTables, {"scnr"}},
        FaultCase{"NoPictureIndexTable",
                  [](const QString& f) {
                      make_db_without(f + "/hhmd.dat", {QString(picture_index_table::name)});
                      return f + "/hhmd.dat";
                  },
                  DatabaseFault::Kind::MissingTables, {"tpb"}}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

TEST(DatabaseCheck, AGoodFilePassesAndOpens)
{
    hh::testing::TempWorkDir dir;
    const QString path = dir.make_db();
    EXPECT_FALSE(Database::check(path, kPassword).has_value());
    EXPECT_FALSE(Database::check("hhmd.dat", kPassword).has_value());   // relative to the working folder
    auto db = Database::open_checked(path, kPassword);
    EXPECT_NO_THROW(db->exec(QStringLiteral("insert into word (word) values (?)"), {QStringLiteral("手机")}));
}

struct PreparedKeyCase {
    const char* name;
    // Makes the file at path holding one word; returns the password the client has.
    std::function<QString(const QString& path)> prepare;
    int engine_rounds = 0;   // not 0: the engine's default key derivation rounds meanwhile
};

// Sets the engine's default rounds for the connections opened while it lives.
class EngineRounds {
public:
    explicit EngineRounds(int rounds) : active_(rounds > 0)
    {
        if (active_)
            set(rounds);
    }
    ~EngineRounds()
    {
        if (active_)
            set(64000);
    }

private:
    static void set(int rounds)
    {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, &sqlite3_close_v2);
        const QByteArray sql = "PRAGMA cipher_default_kdf_iter = " + QByteArray::number(rounds);
        EXPECT_EQ(sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    bool active_;
};

void PrintTo(const PreparedKeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class PreparedKeyTest : public ::testing::TestWithParam<PreparedKeyCase> {};

// Whatever the file, the connection opened with a prepared key reads and writes what the
// password opens, and the file stays readable with the password alone.
TEST_P(PreparedKeyTest, OpensWhatThePasswordOpens)
{
    hh::testing::TempWorkDir dir;
    const QString path = dir.file("hhmd.dat");
    const EngineRounds rounds(GetParam().engine_rounds);
    const QString password = GetParam().prepare(path);

    PreparedKey key = PreparedKey::start(path, password);
    std::optional<DatabaseFault> fault;
    auto db = Database::open_checked(path, password, fault, &key);
    ASSERT_FALSE(fault.has_value()) << fault->message.toStdString();
    ASSERT_NE(db, nullptr);
    db->exec(QStringLiteral("insert into word (word) values (?)"), {QStringLiteral("相机")});
    EXPECT_TRUE(key.take_statement().isEmpty());   // used once
    db.reset();

    auto again = Database::open(path, password);
    hh::testing::StoredRows words(*again, QStringLiteral("select word from word order by word"));
    ASSERT_EQ(words.record_count(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PreparedKeyTest,
    ::testing::Values(
        PreparedKeyCase{"MadeByTheClient",
                        [](const QString& path) {
                            Database::create(path, kPassword);
                            Database::open(path, kPassword)->exec("insert into word (word) values ('手机')");
                            return kPassword;
                        }},
        // Quotes and non-ASCII reach the derivation as the engine's keying sees them.
        PreparedKeyCase{"PasswordWithQuotesAndChinese",
                        [](const QString& path) {
                            const QString password = QStringLiteral("禾禾'比价\"软件");
                            Database::create(path, password);
                            Database::open(path, password)->exec("insert into word (word) values ('手机')");
                            return password;
                        }},
        // An engine whose own defaults differ from the derivation's (another release):
        // the file does not take the derived key, and the password opens it as before.
        PreparedKeyCase{"EngineWithOtherDefaults",
                        [](const QString& path) {
                            Database::create(path, kPassword);
                            Database::open(path, kPassword)->exec("insert into word (word) values ('手机')");
                            return kPassword;
                        },
                        4000},
        // A run killed with its log beside the file: checked read-only, then opened.
        PreparedKeyCase{"LogLeftByAKilledRun",
                        [](const QString& path) {
                            Database::create(path, kPassword);
                            QFile::copy(path, path + ".copy");
                            {
                                auto db = Database::open(path, kPassword);
                                db->exec("insert into word (word) values ('手机')");
                                QFile::copy(path + "-wal", path + "-wal.copy");
                                QFile::copy(path + "-shm", path + "-shm.copy");
                            }
                            // The file as it was, with the log that holds the row.
                            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
                                QFile::remove(path + suffix);
                                QFile::rename(path + suffix + ".copy", path + suffix);
                            }
                            return kPassword;
                        }}),
    [](const ::testing::TestParamInfo<PreparedKeyCase>& param) { return std::string(param.param.name); });

TEST(DatabaseCheck, TheMissingTablesAreListed)
{
    hh::testing::TempWorkDir dir;
    make_db_without(dir.file("hhmd.dat"), {"tpb", "word"});
    const auto fault = Database::check(dir.file("hhmd.dat"), kPassword);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->missing, (QStringList{"word", "tpb"}));
}

// The published vectors of PBKDF2 with HMAC-SHA1 (RFC 6070), a password longer than the
// hash's block, and the engine's own derivation: a file the engine made with the password
// opens with the derived key, not by the fall-back to the password.
TEST(KeyDerivation, TheStandardsVectorsAndTheEnginesKey)
{
    const struct {
        QByteArray password;
        QByteArray salt;
        int rounds;
        int key_bytes;
        QByteArray key_hex;
    } cases[] = {
        {"password", "salt", 1, 20, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, 20, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, 20, "4b007901b765489abead49d926f721d065a429c1"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
        // Longer than a SHA-1 block: the password is hashed first (checked against
        // OpenSSL's PKCS5_PBKDF2_HMAC_SHA1 when written).
        {QByteArray(100, 'p'), "salt", 2, 32, "01ea597c3f4afed0588e6820dca16da80ae34760bbb87ca97056b32d1a08c193"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.left(24).toStdString());
        EXPECT_EQ(pbkdf2_hmac_sha1(c.password, c.salt, c.rounds, c.key_bytes).toHex(), c.key_hex);
    }

    hh::testing::TempWorkDir dir;
    const QString path = dir.file("hhmd.dat");
    Database::create(path, kPassword);
    PreparedKey key = PreparedKey::start(path, kPassword);
    std::optional<DatabaseFault> fault;
    auto db = Database::open_checked(path, kPassword, fault, &key);
    ASSERT_NE(db, nullptr);
    EXPECT_FALSE(db->keyed_with_password());
}

} // namespace
} // namespace hh
