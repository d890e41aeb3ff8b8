/*
 * Exercises SettingsRow, which keeps the account and affiliate values in one enciphered row of the
 * settings table and copies them, deciphered, into a Session. open_and_read creates the row when
 * the table is empty and returns true when an account must be fetched, and read_affiliates returns
 * true when the affiliate pair is missing. read_account_page and read_version_page then parse the
 * fetched pages and store what they find. Each test opens a fresh database in a temporary
 * directory and calls open_and_read first.
 */
#include "settings/settings_row.h"

#include "platform/page_text.h"
#include "settings/text_cipher.h"
#include "store/database.h"
#include "store/rows.h"
#include "store/settings_table.h"
#include "testing/test_support.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace hh;

namespace {

namespace field = settings_table;

// A fresh temporary database per test, opened with the password the settings give. enc and dec use
// the same keys SettingsRow uses, so stored columns can be written and checked directly.
class SettingsRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = Database::open(dir.make_db(), settings.db_password());
    }
    QString enc(const QString& t) { return encrypt_str(t, settings.cipher_key(), settings.fallback_key()); }
    QString dec(const QString& c) { return decrypt_str(c, settings.cipher_key(), settings.fallback_key()); }
    void insert_row(const QString& user, const QString& password, const QString& pid, const QString& union_id)
    {
        // Empty text becomes SQL NULL, so a missing field is stored as NULL and not as an empty
        // string.
        auto value = [](const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); };
        db->exec(QStringLiteral("insert into %1 (%2, %3, %4, %5, %6) values (?, ?, ?, ?, ?)")
                     .arg(field::name, field::version, field::account_user, field::account_password,
                          field::affiliate_pid, field::affiliate_union),
                 {settings.default_ver_token(), value(user), value(password), value(pid), value(union_id)});
    }
    // A page whose line n is `line`, after filler lines.
    static PageText page_with(const QString& line, int n)
    {
        // For n = 2 the text is <HEAD>0</HEAD>, <HEAD>1</HEAD>, line, </HTML> joined by CRLF, so
        // line is the third line, index 2.
        QStringList lines;
        for (int i = 0; i < n; ++i)
            lines << QStringLiteral("<HEAD>%1</HEAD>").arg(i);
        lines << line << "</HTML>";
        PageText page;
        page.set_text(lines.join("\r\n"));
        return page;
    }
    QString stored(const QString& field)
    {
        // Rows come in insertion order. Only the first row's column is returned, or an empty
        // string when the table is empty.
        const auto rows = select_rows(*db, QStringLiteral("select %1 from %2 order by rowid").arg(field, field::name));
        return rows.isEmpty() ? QString() : value_text(rows[0][0]);
    }

    // Declared before db, so db is destroyed first and the database is closed before the temporary
    // directory goes.
    hh::testing::TempWorkDir dir;
    AppSettings settings;
    Session session;
    std::unique_ptr<Database> db;
};

TEST_F(SettingsRowTest, EmptyTableGetsARowWithTheVersionOnly)
{
    SettingsRow row(*db, settings, session);
    EXPECT_TRUE(row.open_and_read());
    EXPECT_EQ(select_rows(*db, QStringLiteral("select * from %1").arg(field::name)).size(), 1);
    // The new row holds only the enciphered default version token, which gives a version text of
    // 10. With no account and no affiliates stored, open_and_read and read_affiliates both ask for
    // pages.
    EXPECT_EQ(stored(field::version), settings.default_ver_token());
    EXPECT_EQ(session.ver_text, "10");
    EXPECT_TRUE(stored(field::account_user).isEmpty());
    EXPECT_TRUE(row.read_affiliates());
    EXPECT_EQ(SettingsRow::title_for(session.ver_text), QStringLiteral(" 禾禾比价软件 V1.0"));
}

TEST_F(SettingsRowTest, FullRowIsDecipheredAndAsksForNothing)
{
    insert_row(enc("hh1234"), enc("pldox"), enc("mm_1_2_3"), enc("777"));
    SettingsRow row(*db, settings, session);
    EXPECT_FALSE(row.open_and_read());
    EXPECT_FALSE(row.read_affiliates());
    EXPECT_EQ(session.acct_user, "hh1234");
    EXPECT_EQ(session.acct_pass, "pldox");
    EXPECT_EQ(session.aff_pid, "mm_1_2_3");
    EXPECT_EQ(session.aff_union, "777");
}

TEST_F(SettingsRowTest, MissingPasswordAsksForAnAccountAndReplacesBoth)
{
    insert_row(enc("old"), QString(), enc("x"), enc("y"));
    SettingsRow row(*db, settings, session);
    // With the password missing, the stored user is not used either. The session stays empty, and
    // the page's user, with a new 12-character password, replaces both columns.
    EXPECT_TRUE(row.open_and_read());
    EXPECT_TRUE(session.acct_user.isEmpty());
    EXPECT_FALSE(row.read_affiliates());
    EXPECT_TRUE(row.read_account_page(page_with("<BODY>newname", 2), true));
    EXPECT_EQ(dec(stored(field::account_user)), "newname");
    EXPECT_EQ(dec(stored(field::account_password)).size(), 12);
    EXPECT_EQ(session.acct_user, "newname");
    EXPECT_EQ(session.acct_pass, dec(stored(field::account_password)));
}

TEST_F(SettingsRowTest, MissingUnionAsksForTheVersionPageAndReplacesBoth)
{
    insert_row(enc("u1"), enc("pldox"), enc("old_a"), QString());
    SettingsRow row(*db, settings, session);
    // The account is complete, so only the version page is asked for. The session's pid stays
    // empty even though a pid is stored.
    EXPECT_FALSE(row.open_and_read());
    EXPECT_TRUE(row.read_affiliates());
    EXPECT_TRUE(session.aff_pid.isEmpty());
    PageText page;
    // Blanks around the values on the marker line are trimmed before storing.
    page.set_text("<HTML>\r\n<BODY>\r\n<P>AAA= mm_5 BBB= 66 CCC=</P>\r\n</BODY></HTML>");
    EXPECT_TRUE(row.read_version_page(page, true));
    EXPECT_EQ(dec(stored(field::affiliate_pid)), "mm_5");
    EXPECT_EQ(dec(stored(field::affiliate_union)), "66");
    EXPECT_EQ(session.aff_pid, "mm_5");
    EXPECT_EQ(session.aff_union, "66");
}

TEST_F(SettingsRowTest, UndecipherableFieldFails)
{
    // A column that is not hexadecimal makes open_and_read throw CipherError instead of being
    // treated as missing.
    insert_row("nothex", enc("pldox"), QString(), QString());
    SettingsRow row(*db, settings, session);
    EXPECT_THROW(row.open_and_read(), CipherError);
}

TEST(SettingsTitle, OnlyTwoCharacterVersionsShow)
{
    // Only a version text of exactly two characters is shown: V, then the first character, a dot
    // and the second.
    EXPECT_EQ(SettingsRow::title_for("1"), QStringLiteral(" 禾禾比价软件"));
    EXPECT_EQ(SettingsRow::title_for("37"), QStringLiteral(" 禾禾比价软件 V3.7"));
    EXPECT_EQ(SettingsRow::title_for("123"), QStringLiteral(" 禾禾比价软件"));
    EXPECT_EQ(SettingsRow::title_for(""), QStringLiteral(" 禾禾比价软件"));
}

TEST_F(SettingsRowTest, AccountPageLineCases)
{
    struct Case {
        const char* name;
        QString line;
        int n;
        bool from_server;
        const char* stored;   // nullptr: nothing stored
    };
    // A name is taken from the text after an upper-case <BODY> tag on an early line (index 0 to 2
    // here; index 4 is not read), with blanks and closing tags cut off. It must be ASCII, at most
    // 32 characters long, and free of inner blanks and other markup. Only a page that came from
    // the server counts.
    const Case cases[] = {
        {"blanks around the name", "<BODY>  hh42 ", 2, true, "hh42"},
        {"closing tags cut off", "<BODY>hh42</BODY></HTML>", 1, true, "hh42"},
        {"body after the head on one line", "<HTML><HEAD></HEAD><BODY>hh_42</BODY></HTML>", 0, true, "hh_42"},
        {"line 4 is not used", "<BODY>hh42", 4, true, nullptr},
        {"our own error page", "<BODY>hh42", 2, false, nullptr},
        {"empty name", "<BODY>   ", 2, true, nullptr},
        {"lower-case body tag", "<body>hh42", 2, true, nullptr},
        // what the favourites page has after its body tag
        {"a table", "<BODY><TABLE><TBODY>", 1, true, nullptr},
        {"a division", "<BODY><DIV id=\"top\">禾禾比价</DIV>", 1, true, nullptr},
        {"text with blanks", "<BODY>Connection refused", 1, true, nullptr},
        {"a name with markup after it", "<BODY>hh42<BR>", 1, true, nullptr},
        {"33 characters", "<BODY>" + QString(33, 'a'), 1, true, nullptr},
        {"32 characters", "<BODY>" + QString(32, 'a'), 1, true, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {"not ASCII", QStringLiteral("<BODY>用户"), 1, true, nullptr},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty table, so open_and_read creates a fresh row that asks for
        // an account.
        db->exec("delete from xxb");
        Session s;
        SettingsRow row(*db, settings, s);
        row.open_and_read();
        const bool did = row.read_account_page(page_with(c.line, c.n), c.from_server);
        EXPECT_EQ(did, c.stored != nullptr) << c.name;
        if (c.stored) {
            EXPECT_EQ(dec(stored(field::account_user)), QString(c.stored)) << c.name;
            EXPECT_EQ(s.acct_user, QString(c.stored)) << c.name;
        } else {
            EXPECT_TRUE(stored(field::account_user).isEmpty()) << c.name;
            EXPECT_TRUE(stored(field::account_password).isEmpty()) << c.name;
            EXPECT_TRUE(s.acct_user.isEmpty()) << c.name;
            // Nothing stored: the next start asks again.
            Session next;
            // A refused page leaves no partial account, so a new SettingsRow on the same database
            // still asks for one.
            EXPECT_TRUE(SettingsRow(*db, settings, next).open_and_read()) << c.name;
        }
    }
}

TEST_F(SettingsRowTest, EveryNewAccountGetsARandomPasswordOfItsOwn)
{
    QStringList passwords;
    // Three fresh rows in turn. Each must get a 12-character alphanumeric password, with none
    // repeated and none equal to pldox.
    for (int i = 0; i < 3; ++i) {
        db->exec("delete from xxb");
        Session s;
        SettingsRow row(*db, settings, s);
        row.open_and_read();
        ASSERT_TRUE(row.read_account_page(page_with("<BODY>hh1", 1), true));
        const QString password = dec(stored(field::account_password));
        EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]{12}$").match(password).hasMatch()) << password.toStdString();
        EXPECT_NE(password, "pldox");
        EXPECT_EQ(s.acct_pass, password);
        EXPECT_FALSE(passwords.contains(password));
        passwords << password;
    }
}

TEST_F(SettingsRowTest, AnAccountPasswordGivenInTheSettingsWins)
{
    // An account_password in the settings is stored instead of a random one.
    settings.set("account_password", "pldox");
    SettingsRow row(*db, settings, session);
    row.open_and_read();
    ASSERT_TRUE(row.read_account_page(page_with("<BODY>hh1", 1), true));
    EXPECT_EQ(dec(stored(field::account_password)), "pldox");
    EXPECT_EQ(session.acct_pass, "pldox");
}

TEST_F(SettingsRowTest, StoredAccountIsNeverReplaced)
{
    insert_row(enc("keep"), enc("pldox"), QString(), QString());
    SettingsRow row(*db, settings, session);
    row.open_and_read();
    EXPECT_FALSE(row.read_account_page(page_with("<BODY>other", 1), true));
    EXPECT_EQ(dec(stored(field::account_user)), "keep");
}

TEST(VersionLine, CutsBetweenTheMarkers)
{
    struct Case {
        const char* line;
        const char* pid;
        const char* uid;
    };
    // cut_version_line takes the pid between AAA= and BBB= and the union between BBB= and CCC=,
    // without trimming. With BBB= missing or the markers out of order, both are empty; with CCC=
    // missing, only the pid is taken.
    const Case cases[] = {
        {"AAA=xBBB=yCCC=", "x", "y"},
        {"<P>AAA=mm_1_2BBB=778CCC=</P>", "mm_1_2", "778"},
        {"AAA= x BBB= y CCC=", " x ", " y "},
        {"AAA=BBB=CCC=", "", ""},
        {"AAA=xBBB=y", "x", ""},          // no CCC=: nothing after BBB= is taken
        {"AAA=x", "", ""},
        {"CCC=zBBB=yAAA=x", "", ""},
    };
    for (const Case& c : cases) {
        const VersionPair p = cut_version_line(c.line);
        EXPECT_EQ(p.pid, QString(c.pid)) << c.line;
        EXPECT_EQ(p.union_id, QString(c.uid)) << c.line;
    }
}

TEST_F(SettingsRowTest, VersionPageCases)
{
    struct Case {
        const char* name;
        const char* page;
        bool from_server;
        const char* pid;   // nullptr: nothing stored
        const char* uid;
    };
    // read_version_page uses the first line whose two values are both non-empty after trimming
    // blanks and tabs. A missing CCC= marker, no marker line at all, or a page not from the server
    // stores nothing.
    const Case cases[] = {
        {"two lines: first wins", "<HTML>\r\nAAA=a1BBB=b1CCC=\r\nAAA=a2BBB=b2CCC=", true, "a1", "b1"},
        {"blanks trimmed", "AAA=  a1 BBB=\tb1 CCC=", true, "a1", "b1"},
        {"empty value is not received", "AAA=BBB=b1CCC=", true, nullptr, nullptr},
        {"missing CCC", "AAA=a1BBB=b1", true, nullptr, nullptr},
        {"no AAA line", "<HTML><BODY>nothing</BODY></HTML>", true, nullptr, nullptr},
        {"error page", "AAA=a1BBB=b1CCC=", false, nullptr, nullptr},
        {"empty first line then good", "AAA=BBB=CCC=\r\nAAA=a3BBB=b3CCC=", true, "a3", "b3"},
    };
    for (const Case& c : cases) {
        db->exec("delete from xxb");
        Session s;
        SettingsRow row(*db, settings, s);
        row.open_and_read();
        PageText page;
        page.set_text(c.page);
        EXPECT_EQ(row.read_version_page(page, c.from_server), c.pid != nullptr) << c.name;
        if (c.pid) {
            EXPECT_EQ(dec(stored(field::affiliate_pid)), QString(c.pid)) << c.name;
            EXPECT_EQ(dec(stored(field::affiliate_union)), QString(c.uid)) << c.name;
            EXPECT_EQ(s.aff_pid, QString(c.pid)) << c.name;
        } else {
            EXPECT_TRUE(stored(field::affiliate_pid).isEmpty()) << c.name;
            EXPECT_TRUE(s.aff_pid.isEmpty()) << c.name;
        }
    }
}

} // namespace
