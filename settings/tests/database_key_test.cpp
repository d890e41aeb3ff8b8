// hhmd.dat keyed from the desktop's keyring. Run twice: under scripts/with_keyring.sh, with
// a keyring of its own on a private bus (settings_keyring_test), and with no bus at all
// (settings_no_keyring_test); each half skips itself in the other's setting.
#include "platform/secret_store.h"
#include "settings/app_settings.h"
#include "settings/database_key.h"
#include "store/database.h"
#include "store/prepared_key.h"
#include "testing/test_support.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cstdlib>

namespace hh {
namespace {

bool has_keyring()
{
    return !qEnvironmentVariableIsEmpty("HHBJ_KEYRING_HOME");
}

class DatabaseKey : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.make_db();
        Database::open(path, settings.db_password())->exec("insert into word (word) values ('手机')");
    }
    // Whether the password (still) opens the file.
    bool password_opens() const
    {
        return !Database::check(path, settings.db_password()).has_value();
    }

    hh::testing::TempWorkDir dir;
    AppSettings settings;
    QString path;
};

class WithKeyring : public DatabaseKey {
protected:
    void SetUp() override
    {
        if (!has_keyring())
            GTEST_SKIP() << "runs under scripts/with_keyring.sh (ctest -R settings_keyring_test)";
        SecretStore::remove(QLatin1String(kDatabaseKeyName));
        DatabaseKey::SetUp();
    }
};

TEST_F(WithKeyring, FirstStartRekeysAndLaterStartsOpenWithTheKeptKeyAlone)
{
    QString notice = "unset";
    auto db = open_database(path, settings, &notice);
    EXPECT_EQ(notice, QString());
    EXPECT_FALSE(db->keyed_with_password());
    db.reset();
    const SecretLookup kept = SecretStore::lookup(QLatin1String(kDatabaseKeyName));
    ASSERT_EQ(kept.status, SecretLookup::Found) << kept.problem.toStdString();
    EXPECT_EQ(kept.secret.size(), 64);
    EXPECT_FALSE(password_opens());
    EXPECT_FALSE(Database::check(path, settings.db_password(), raw_key_statement(kept.secret)).has_value());

    // The second start: no rekey, the same key, the rows kept.
    PreparedKey key = prepare_database_key(path, settings);
    OpenedDatabase again = open_database(path, settings, key);
    ASSERT_FALSE(again.fault) << again.fault->message.toStdString();
    EXPECT_FALSE(again.db->keyed_with_password());
    EXPECT_EQ(again.notice, QString());
    EXPECT_EQ(SecretStore::lookup(QLatin1String(kDatabaseKeyName)).secret, kept.secret);

    // What the README tells for the sqlcipher command line reads the same key.
    QProcess tool;
    tool.start("secret-tool", {"lookup", "application", "hhbj", "name", "hhmd.dat"});
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.readAllStandardOutput().trimmed(), kept.secret);
}

TEST_F(WithKeyring, AnotherFileIsRekeyedToTheSameKey)
{
    auto first = open_database(path, settings);
    first.reset();
    const QByteArray key = SecretStore::lookup(QLatin1String(kDatabaseKeyName)).secret;
    const QString second = dir.make_db("second.dat");
    open_database(second, settings).reset();
    EXPECT_FALSE(Database::check(second, "not the password", raw_key_statement(key)).has_value());
}

TEST_F(WithKeyring, TheSettingSourceKeepsThePassword)
{
    settings.set("db_key_source", "setting");
    QString notice = "unset";
    auto db = open_database(path, settings, &notice);
    EXPECT_EQ(notice, QString());
    db.reset();
    EXPECT_TRUE(password_opens());
    // Nothing was made in the keyring either.
    EXPECT_EQ(SecretStore::lookup(QLatin1String(kDatabaseKeyName)).status, SecretLookup::Missing);
}

class WithoutKeyring : public DatabaseKey {
protected:
    void SetUp() override
    {
        if (has_keyring())
            GTEST_SKIP() << "runs without a session bus (ctest -R settings_no_keyring_test)";
        // No bus to reach, whatever the machine has.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/hhbj-no-bus");
        DatabaseKey::SetUp();
    }
};

TEST_F(WithoutKeyring, ThePasswordKeepsTheFileAndTheUserIsToldSo)
{
    QString notice;
    auto db = open_database(path, settings, &notice);
    EXPECT_TRUE(notice.contains(QStringLiteral("系统密钥环不可用"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("db_password"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(path)) << notice.toStdString();
    db.reset();
    EXPECT_TRUE(password_opens());

    settings.set("db_key_source", "setting");
    notice = "unset";
    open_database(path, settings, &notice).reset();
    EXPECT_EQ(notice, QString());   // asked for the password: nothing to tell
}

TEST_F(WithoutKeyring, AFileKeyedFromTheKeyringSaysWhereItsKeyIs)
{
    const QString kept = dir.file("kept.dat");
    Database::create_keyed(kept, raw_key_statement(QByteArray(64, 'a')));
    PreparedKey key = prepare_database_key(kept, settings);
    const OpenedDatabase opened = open_database(kept, settings, key);
    ASSERT_TRUE(opened.fault);
    EXPECT_EQ(opened.db, nullptr);
    EXPECT_TRUE(opened.fault->message.contains(QStringLiteral("系统密钥环不可用"))) << opened.fault->message.toStdString();
}

} // namespace
} // namespace hh
