/*
 * Runs the hhbj-mkdb binary as a child process with the given arguments and standard input. It
 * then checks the exit status, the messages and the files left behind, and opens each created
 * database through Database to see that the chosen password keys it. Status 0 means done, 1 a
 * store or check failure, and 2 an argument error.
 */
#include "store/database.h"
#include "store/rows.h"
#include "testing/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct MkdbResult {
    int code;
    QString err;
    QString out;
};

MkdbResult mkdb(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(HHBJ_MKDB_BIN, args);
    // The write channel is closed after the input, so a run reading "--password-file -" sees the
    // end of input instead of waiting.
    p.write(input);
    p.closeWriteChannel();
    // A run that hangs past 30 seconds fails the test here, but the result is still returned.
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError()),
            QString::fromUtf8(p.readAllStandardOutput())};
}

TEST(Mkdb, CreatesTheTablesWithTheDefaultPassword)
{
    hh::testing::TempWorkDir dir;
    // --no-keyring keys the file with the default password, which is what database_password gives
    // the open below.
    const MkdbResult r = mkdb({"--no-keyring", dir.file("hhmd.dat")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    auto db = hh::Database::open(dir.file("hhmd.dat"), hh::testing::database_password());
    for (const char* table : {"word", "cxnr", "scnr", "tpb", "xxb", "mbjg", "tzjl"}) {
        EXPECT_NO_THROW(hh::select_rows(*db, QString("select * from ") + table)) << table;
    }
}

void write_file(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

TEST(Mkdb, TakesAPasswordFromAFileOrStandardInputNeverFromItsArguments)
{
    hh::testing::TempWorkDir dir;
    // The first line ends with "\r\n" and a second line follows, so this checks both that the line
    // end is stripped and that only the first line counts.
    write_file(dir.file("pw.txt"), "o'k 密码\r\nsecond line ignored\n");
    ASSERT_EQ(mkdb({dir.file("a.dat"), "--password-file", dir.file("pw.txt")}).code, 0);
    EXPECT_NO_THROW(hh::Database::open(dir.file("a.dat"), QStringLiteral("o'k 密码")));
    // The default password must no longer open the file, which shows that the file's password was
    // used.
    EXPECT_THROW(hh::Database::open(dir.file("a.dat"), hh::testing::database_password()), hh::StoreError);
    EXPECT_EQ(mkdb({"--check", dir.file("a.dat"), "--password-file", "-"}, "o'k 密码\n").code, 0);

    ASSERT_EQ(mkdb({dir.file("b.dat"), "--password-file", "-"}, "piped\n").code, 0);
    EXPECT_NO_THROW(hh::Database::open(dir.file("b.dat"), "piped"));

    write_file(dir.file("empty.txt"), "\n");
    struct Case {
        QStringList args;
        const char* message;
    };
    const Case refused[] = {
        {{dir.file("c.dat"), "--password", "s3cret"}, "--password-file FILE"},
        {{dir.file("c.dat"), "--password=s3cret"}, "--password-file FILE"},
        {{"--check", dir.file("a.dat"), "--password", "s3cret"}, "--password-file FILE"},
        {{dir.file("c.dat"), "--password-file", dir.file("missing.txt")}, "cannot read the password file"},
        {{dir.file("c.dat"), "--password-file", dir.file("empty.txt")}, "holds no password"},
        {{dir.file("c.dat"), "--password-file"}, "--password-file needs a file"},
    };
    for (const Case& c : refused) {
        const MkdbResult r = mkdb(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // No message may repeat "s3cret", the value refused on the command line.
        EXPECT_FALSE(r.err.contains("s3cret")) << r.err.toStdString();
    }
    // None of the refused runs may leave c.dat behind.
    EXPECT_FALSE(QFileInfo::exists(dir.file("c.dat")));
}

TEST(Mkdb, RefusesToOverwrite)
{
    hh::testing::TempWorkDir dir;
    QFile f(dir.file("hhmd.dat"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    const MkdbResult r = mkdb({dir.file("hhmd.dat")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("exists")) << r.err.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep me");
}

TEST(Mkdb, ChecksAFileWithoutWritingIt)
{
    hh::testing::TempWorkDir dir;
    ASSERT_EQ(mkdb({dir.file("good.dat")}).code, 0);
    const MkdbResult good = mkdb({"--check", dir.file("good.dat")});
    EXPECT_EQ(good.code, 0) << good.err.toStdString();
    EXPECT_TRUE(good.out.contains("OK"));

    QFile empty(dir.file("empty.dat"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    for (const char* name : {"empty.dat", "missing.dat"}) {
        const MkdbResult bad = mkdb({"--check", dir.file(name)});
        EXPECT_EQ(bad.code, 1) << name;
        EXPECT_TRUE(bad.err.contains(dir.file(name))) << bad.err.toStdString();
        EXPECT_TRUE(bad.err.contains("hhbj-mkdb")) << bad.err.toStdString();
    }
    // check only reads: the empty file keeps size 0, and the missing one is not created.
    EXPECT_EQ(QFileInfo(dir.file("empty.dat")).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.file("missing.dat")));
    // A wrong password read from standard input is a check failure, status 1, not an argument
    // error.
    EXPECT_EQ(mkdb({"--check", dir.file("good.dat"), "--password-file", "-"}, "wrong\n").code, 1);
}

TEST(Mkdb, UsageErrors)
{
    const MkdbResult help = mkdb({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("usage: hhbj-mkdb FILE"));
    EXPECT_NE(mkdb({}).code, 0);
    EXPECT_NE(mkdb({"a.dat", "--bogus"}).code, 0);
}

} // namespace
