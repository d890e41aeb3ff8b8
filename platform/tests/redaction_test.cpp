/*
 * Table-driven test of redact_secrets: each case gives an input text and the exact text the
 * function must return, and one parameterized test compares the two. The cases cover password
 * parameters in any letter case or percent-encoded, values that are empty, encoded or non-ASCII,
 * and other secret-like names beside ordinary ones. They also cover connection strings with blanks
 * or quotes, and database addresses with a password between user and host. A text with no secret
 * must come back unchanged.
 */
#include "platform/redaction.h"

#include "testing/case_name.h"

#include <gtest/gtest.h>

using namespace hh;

namespace {

// name labels the case, in is the text passed to redact_secrets, and out is the exact text it must
// return.
struct RedactionCase {
    const char* name;
    const char* in;
    const char* out;
};

// GoogleTest finds PrintTo by argument-dependent lookup; printing only the input makes a failing
// case show the text that was redacted wrongly.
void PrintTo(const RedactionCase& c, std::ostream* os)
{
    *os << c.in;
}

class Redaction : public ::testing::TestWithParam<RedactionCase> {};

TEST_P(Redaction, HidesTheSecretAndKeepsTheRest)
{
    // An exact comparison, so any change to blanks, quotes or the "***" marker outside the secret
    // also fails; in QuotedConnectionValue the whole quoted value, escaped quote included, must
    // become "***".
    EXPECT_EQ(redact_secrets(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Redaction,
    ::testing::Values(
        RedactionCase{"RequestLine", "GET /ListAllMyFav.aspx?u=hh1&p=secretpw 200", "GET /ListAllMyFav.aspx?u=hh1&p=*** 200"},
        RedactionCase{"FirstParameter", "/OpFav.aspx?p=pw&u=hh1&i=3", "/OpFav.aspx?p=***&u=hh1&i=3"},
        RedactionCase{"AnyCase", "/x?P=pw&PassWord=pw2", "/x?P=***&PassWord=***"},
        RedactionCase{"EncodedName", "/x?%70=pw&%50%41%53%53=pw2", "/x?%70=***&%50%41%53%53=***"},
        // An empty password is not told apart from any other.
        RedactionCase{"EmptyValue", "/x?u=a&p=", "/x?u=a&p=***"},
        RedactionCase{"NoValue", "/x?p&u=a", "/x?p&u=a"},
        RedactionCase{"Fragment", "/x?p=pw#top", "/x?p=***#top"},
        RedactionCase{"EncodedValue", "/x?p=%C3%A9t%26e&u=a", "/x?p=***&u=a"},
        RedactionCase{"ChineseValue", "GET http://h/ListAll.aspx?k=手机&u=a&p=秘密 failed: HTTP 500",
                      "GET http://h/ListAll.aspx?k=手机&u=a&p=*** failed: HTTP 500"},
        RedactionCase{"OtherSecretNames", "/x?pw=1&pwd=2&passwd=3&token=4&secret=5&key=6&api_key=7&smtp_password=8",
                      "/x?pw=***&pwd=***&passwd=***&token=***&secret=***&key=***&api_key=***&smtp_password=***"},
        RedactionCase{"OrdinaryNames", "/x?k=p&word=password&up=1&keyword=2&monkey=3&i=key",
                      "/x?k=p&word=password&up=1&keyword=2&monkey=3&i=key"},
        RedactionCase{"TwoAddresses", "a?p=1 then b?p=2", "a?p=*** then b?p=***"},
        RedactionCase{"QuotedAddress", "<A HREF=\"/x?p=pw\">", "<A HREF=\"/x?p=***\">"},
        RedactionCase{"ConnectionString", "host=db user=hhbj password=s3cret dbname=hhbj",
                      "host=db user=hhbj password=*** dbname=hhbj"},
        RedactionCase{"ConnectionStringBlanks", "password = s3cret dbname=hhbj", "password = *** dbname=hhbj"},
        RedactionCase{"QuotedConnectionValue", "password='a b\\' c' dbname=hhbj", "password=*** dbname=hhbj"},
        RedactionCase{"AddressWithPassword", "cannot connect to postgresql://hhbj:s3cret@db:5432/hhbj?sslmode=require",
                      "cannot connect to postgresql://hhbj:***@db:5432/hhbj?sslmode=require"},
        RedactionCase{"AddressWithoutPassword", "postgresql://hhbj@db/hhbj http://127.0.0.1:18080/",
                      "postgresql://hhbj@db/hhbj http://127.0.0.1:18080/"},
        RedactionCase{"AddressPasswordInQuery", "postgresql:///hhbj?host=/run&password=s3cret",
                      "postgresql:///hhbj?host=/run&password=***"},
        RedactionCase{"NothingSecret", "HTTP 500: Couldn't connect to server", "HTTP 500: Couldn't connect to server"},
        RedactionCase{"Empty", "", ""}),
    hh::testing::CaseName());

} // namespace
