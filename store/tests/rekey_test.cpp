// Moving a file from its password to a kept key: the content comes along, the password no
// longer opens it, and a file in use or a copy left by a killed attempt never costs data.
#include "store/database.h"
#include "store/prepared_key.h"
#include "store/rekey.h"
#include "store/sqlite.h"
#include "testing/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace hh {
namespace {

const QString kPassword = "tqzbmvej19871224";
// A key of 64 hex digits, the form rekey_file and raw_key_statement take; the "key not hex" case
// below shows rekey_file refuses any other form.
const QByteArray kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// What a connection keyed with keying reads: the words and the user version, or the
// engine's complaint.
QString content(const QString& file, const QByteArray& keying)
{
    sqlite3* db = nullptr;
    // Opened read-only, so a check never creates or changes the file it reads.
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> owner(db, &sqlite3_close_v2);
    QString out;
    // Appends each column's value followed by a space, with NULL written out as "NULL". So the
    // word row and the user version read as "手机 3 7".
    auto collect = [](void* into, int columns, char** values, char**) {
        for (int i = 0; i < columns; ++i)
            *static_cast<QString*>(into) += QString::fromUtf8(values[i] ? values[i] : "NULL") + ' ';
        return 0;
    };
    char* error = nullptr;
    // The keying statement runs first, so the key applies before the first read. With the wrong
    // key the select fails, and the engine's message ("file is encrypted or is not a database") is
    // returned in place of the content.
    const QByteArray sql = keying + "; select word, count from word; PRAGMA user_version;";
    if (sqlite3_exec(db, sql.constData(), collect, &out, &error) != SQLITE_OK) {
        out = QString::fromUtf8(error);
        sqlite3_free(error);
    }
    // Drops the space left after the last value.
    return out.trimmed();
}

QByteArray with_password()
{
    // The same key statement the client builds from a password, so content() reads the file as the
    // password opens it.
    return pragma_key_statement(kPassword).toUtf8();
}

class Rekey : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.make_db();
        ::chmod(QFile::encodeName(path).constData(), 0640);
        // One word row and user version 7 give every test a known content, "手机 3 7", to look for
        // after a rekey.
        auto db = Database::open(path, kPassword);
        db->exec("insert into word (word, count) values (?, ?)", {QStringLiteral("手机"), 3});
        db->exec("PRAGMA user_version = 7");
    }

    hh::testing::TempWorkDir dir;
    QString path;
};

TEST_F(Rekey, MovesTheContentToTheKeyAndOnlyTheKeyOpensIt)
{
    ASSERT_EQ(content(path, with_password()), QStringLiteral("手机 3 7"));
    ASSERT_EQ(rekey_file(path, kPassword, kKey), QString());
    EXPECT_EQ(content(path, raw_key_statement(kKey)), QStringLiteral("手机 3 7"));
    EXPECT_TRUE(content(path, with_password()).contains("not a database"));
    EXPECT_FALSE(QFileInfo::exists(rekey_copy_path(path)));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // SetUp left the file at 0640; rekey_file must end with the owner's bits only.
    EXPECT_EQ(st.st_mode & 07777, 0600u);   // the owner's as before, nobody else's

    // Opened as the client opens it: the kept key, no password needed.
    PreparedKey key = PreparedKey::kept(kKey);
    std::optional<DatabaseFault> fault;
    // The wrong password shows that the kept key alone opens the file.
    auto db = Database::open_checked(path, QStringLiteral("not the password"), fault, &key);
    ASSERT_FALSE(fault) << fault->message.toStdString();
    EXPECT_FALSE(db->keyed_with_password());
}

TEST(PrivateDatabase, TheFileAndItsLogsAreTheUsersAloneWhateverTheUmask)
{
    hh::testing::TempWorkDir dir;
    // With a umask of 0, only the store's own mode setting can make the file 0600; the old umask
    // is put back at the end.
    const mode_t old = ::umask(0);
    const QString made = dir.file("made.dat");
    Database::create(made, kPassword);
    auto db = Database::open(made, kPassword);
    db->exec("insert into word (word) values ('手机')");
    auto mode_of = [](const QString& file) {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
    };
    EXPECT_EQ(mode_of(made), 0600u);
    // The log files exist because the insert ran on a connection that is still open.
    EXPECT_EQ(mode_of(made + "-wal"), 0600u);
    EXPECT_EQ(mode_of(made + "-shm"), 0600u);
    db.reset();
    ::umask(old);
}

TEST_F(Rekey, ACopyLeftByAKilledAttemptIsReplaced)
{
    // A half-written copy and an empty journal beside it, as a killed attempt could leave; the
    // rekey must replace both rather than fail on them.
    QFile left(rekey_copy_path(path));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("half a database");
    left.close();
    QFile journal(rekey_copy_path(path) + "-journal");
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.close();
    ASSERT_EQ(rekey_file(path, kPassword, kKey), QString());
    EXPECT_EQ(content(path, raw_key_statement(kKey)), QStringLiteral("手机 3 7"));
    EXPECT_FALSE(QFileInfo::exists(rekey_copy_path(path) + "-journal"));
}

TEST_F(Rekey, LeavesTheFileAsItWasWhenItCannot)
{
    struct Case {
        const char* name;
        QString password;
        QByteArray key;
        const char* reason;
    };
    const Case cases[] = {
        {"wrong password", "wrong", kKey, "not a database"},
        {"key not hex", kPassword, "not hex", "hex"},
    };
    for (const Case& c : cases) {
        // A failed rekey returns its reason as text, leaves the content readable with the password
        // and leaves no copy behind.
        EXPECT_TRUE(rekey_file(path, c.password, c.key).contains(c.reason)) << c.name;
        EXPECT_EQ(content(path, with_password()), QStringLiteral("手机 3 7")) << c.name;
        EXPECT_FALSE(QFileInfo::exists(rekey_copy_path(path))) << c.name;
    }
    // Another program (the watcher) has it open: its log must never meet a new file.
    auto other = Database::open(path, kPassword);
    // While another connection has the file open, rekey_file refuses, and the file stays as it was
    // once that connection closes.
    EXPECT_TRUE(rekey_file(path, kPassword, kKey).contains("another program")) << "in use";
    other.reset();
    EXPECT_EQ(content(path, with_password()), QStringLiteral("手机 3 7"));
    EXPECT_FALSE(QFileInfo::exists(rekey_copy_path(path)));
}

} // namespace
} // namespace hh
