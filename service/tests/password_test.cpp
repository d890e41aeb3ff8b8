// Passwords as the stores keep them, and the memory of those lately found right.
#include "service/password_hash.h"
#include "service/verified_passwords.h"

#include <gtest/gtest.h>

#include <regex>

namespace hh::service {
namespace {

TEST(PasswordHash, IsSelfDescribingSaltedAndChecksOnlyItsOwnPassword)
{
    const std::string stored = hash_password("secret", 1000);
    EXPECT_TRUE(std::regex_match(stored, std::regex(R"(pbkdf2-sha256\$1000\$[0-9a-f]{32}\$[0-9a-f]{64})"))) << stored;
    EXPECT_TRUE(is_password_hash(stored));
    EXPECT_NE(hash_password("secret", 1000), stored) << "a new salt each time";
    EXPECT_TRUE(password_matches(stored, "secret"));
    for (const char* wrong : {"Secret", "secret ", "secre", "", "secretsecret"})
        EXPECT_FALSE(password_matches(stored, wrong)) << wrong;
    EXPECT_FALSE(password_matches(stored, stored)) << "the stored text is no password";
    EXPECT_NE(hash_password("secret").find("$100000$"), std::string::npos);
}

TEST(PasswordHash, ReadsAHashAnyPbkdf2ToolWrites)
{
    // PBKDF2-HMAC-SHA256("passwd", "salt", 1 round): the first 32 bytes of the RFC 7914 vector.
    const char* stored = "pbkdf2-sha256$1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc";
    EXPECT_TRUE(password_matches(stored, "passwd"));
    EXPECT_FALSE(password_matches(stored, "passwe"));
}

TEST(PasswordHash, ATextKeptInTheClearIsComparedAsItIs)
{
    EXPECT_FALSE(is_password_hash("pldox"));
    EXPECT_TRUE(password_matches("pldox", "pldox"));
    for (const char* wrong : {"pldo", "pldoxx", "PLDOX", ""})
        EXPECT_FALSE(password_matches("pldox", wrong)) << wrong;
}

TEST(PasswordHash, AMalformedHashMatchesNothing)
{
    const std::string good = "pbkdf2-sha256$1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc";
    const std::string malformed[] = {
        "pbkdf2-sha256$",
        "pbkdf2-sha256$1",
        "pbkdf2-sha256$1$73616c74",
        "pbkdf2-sha256$0$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc",
        "pbkdf2-sha256$-1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc",
        "pbkdf2-sha256$999999999$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc",
        "pbkdf2-sha256$1x$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc",
        "pbkdf2-sha256$1$$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc",
        "pbkdf2-sha256$1$73616c7$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc",
        "pbkdf2-sha256$1$73616C74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc",
        "pbkdf2-sha256$1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacb",
        "pbkdf2-sha256$1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc00",
        "pbkdf2-sha256$1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc$",
    };
    for (const std::string& stored : malformed) {
        EXPECT_TRUE(is_password_hash(stored)) << stored;
        EXPECT_FALSE(password_matches(stored, "passwd")) << stored;
        EXPECT_FALSE(password_matches(stored, stored)) << stored;
    }
    EXPECT_TRUE(password_matches(good, "passwd"));
}

TEST(VerifiedPasswords, RemembersOnlyWhatItsStoredTextSays)
{
    VerifiedPasswords verified;
    const std::string first = hash_password("one", 1000), second = hash_password("two", 1000);
    EXPECT_FALSE(verified.matches("hh1", first, "two"));
    EXPECT_TRUE(verified.matches("hh1", first, "one"));
    EXPECT_TRUE(verified.matches("hh1", first, "one"));
    EXPECT_FALSE(verified.matches("hh1", first, "two"));
    // The row changed (another process, a migration): the old password is no longer right.
    EXPECT_FALSE(verified.matches("hh1", second, "one"));
    EXPECT_TRUE(verified.matches("hh1", second, "two"));
    // Another account with the same stored text learns nothing from the first.
    EXPECT_FALSE(verified.matches("hh2", second, "one"));
    verified.remember("hh3", first, "one");
    EXPECT_TRUE(verified.matches("hh3", first, "one"));
    EXPECT_FALSE(verified.matches("hh3", first, "two"));
}

} // namespace
} // namespace hh::service
