#include "store/database.h"
#include "store/query.h"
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

MkdbResult mkdb(const QStringList& args)
{
    QProcess p;
    p.start(HHBJ_MKDB_BIN, args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError()),
            QString::fromUtf8(p.readAllStandardOutput())};
}

TEST(Mkdb, CreatesTheTablesWithTheDefaultPassword)
{
    hh::testing::TempWorkDir dir;
    const MkdbResult r = mkdb({"--no-keyring", dir.file("hhmd.dat")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    auto db = hh::Database::open(dir.file("hhmd.dat"), hh::testing::database_password());
    for (const char* table : {"word", "cxnr", "scnr", "tpb", "xxb", "mbjg", "tzjl"}) {
        hh::Query q(*db, QString("select * from ") + table);
        EXPECT_NO_THROW(q.open()) << table;
    }
}

TEST(Mkdb, TakesAPassword)
{
    hh::testing::TempWorkDir dir;
    ASSERT_EQ(mkdb({dir.file("a.dat"), "--password", "o'k"}).code, 0);
    EXPECT_NO_THROW(hh::Database::open(dir.file("a.dat"), "o'k"));
    EXPECT_THROW(hh::Database::open(dir.file("a.dat"), hh::testing::database_password()), hh::StoreError);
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
    EXPECT_EQ(QFileInfo(dir.file("empty.dat")).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.file("missing.dat")));
    EXPECT_EQ(mkdb({"--check", dir.file("good.dat"), "--password", "wrong"}).code, 1);
}

TEST(Mkdb, UsageErrors)
{
    const MkdbResult help = mkdb({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("usage: hhbj-mkdb FILE"));
    EXPECT_NE(mkdb({}).code, 0);
    EXPECT_NE(mkdb({"a.dat", "--password"}).code, 0);
}

} // namespace
