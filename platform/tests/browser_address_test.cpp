#include "platform/browser_launcher.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace hh {
namespace {

struct AddressCase {
    const char* name;
    const char* address;   // UTF-8
    const char* opened;    // what the browser gets; nullptr: refused
    const char* reason;    // part of the refusal's message
};

void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrowserAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(BrowserAddressTest, OnlyWellFormedWebAddressesPass)
{
    const AddressCase& c = GetParam();
    const QString address = QString::fromUtf8(c.address);
    if (c.opened) {
        EXPECT_EQ(browser_address(address).toEncoded(), QByteArray(c.opened));
        return;
    }
    try {
        const QUrl url = browser_address(address);
        FAIL() << "passed as " << url.toEncoded().constData();
    } catch (const BrowserAddressError& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.startsWith(QStringLiteral("链接未打开"))) << e.what();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << e.what();
        EXPECT_TRUE(message.contains(QStringLiteral("http://"))) << e.what();
        // The message never carries a raw line break or control from the address.
        for (const QChar ch : message)
            EXPECT_GE(ch.unicode(), 0x20) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrowserAddressTest,
    ::testing::Values(
        AddressCase{"LocalFile", "file:///etc/passwd", nullptr, "不是 http 或 https 网址"},
        AddressCase{"Script", "javascript:alert(document.cookie)", nullptr, "不是 http 或 https 网址"},
        AddressCase{"BrowserOption", "--renderer-cmd-prefix=/bin/sh -c id", nullptr, "空白"},
        AddressCase{"BrowserOptionWithoutBlank", "--renderer-cmd-prefix=/usr/bin/id", nullptr, "不是 http 或 https"},
        AddressCase{"SingleDashOption", "-new-instance", nullptr, "不是 http 或 https"},
        AddressCase{"LeadingBlank", " http://x", nullptr, "空白"},
        AddressCase{"TrailingBlank", "http://x/ ", nullptr, "空白"},
        AddressCase{"BlankInside", "http://x/a b", nullptr, "空白"},
        AddressCase{"IdeographicBlank", "http://x/a\u3000b", nullptr, "空白"},
        AddressCase{"NewlineInside", "http://x/a\nb", nullptr, "控制字符"},
        AddressCase{"TabInside", "http://x/\tb", nullptr, "控制字符"},
        AddressCase{"NulInside", "http://x/\x01", nullptr, "控制字符"},
        AddressCase{"DirectionOverride", "http://x/\u202Egpj.exe", nullptr, "控制字符"},
        AddressCase{"Empty", "", nullptr, "空地址"},
        AddressCase{"NoHost", "http://", nullptr, "没有主机名"},
        AddressCase{"NoHostOnePart", "http:x", nullptr, "没有主机名"},
        AddressCase{"PathOnly", "/etc/passwd", nullptr, "不是 http 或 https"},
        AddressCase{"Relative", "www.taobao.com", nullptr, "不是 http 或 https"},
        AddressCase{"OtherScheme", "ftp://a.b/c", nullptr, "不是 http 或 https"},
        AddressCase{"DataScheme", "data:text/html,<script>x</script>", nullptr, "不是"},
        AddressCase{"BadPort", "http://x:99999/", nullptr, "格式"},
        AddressCase{"BadCharacter", "http://x/a|b", nullptr, "格式"},
        AddressCase{"BadPercent", "http://x/%zz", nullptr, "格式"},
        AddressCase{"Complete", "https://a.b/c?d=e#f", "https://a.b/c?d=e#f", nullptr},
        AddressCase{"UpperCase", "HTTP://A.B", "http://a.b", nullptr},
        AddressCase{"Port", "http://127.0.0.1:18080/", "http://127.0.0.1:18080/", nullptr},
        AddressCase{"AddressInQuery", "http://click.union.jd.com/JdClick/?unionId=1&to=http://www.jd.com/",
                    "http://click.union.jd.com/JdClick/?unionId=1&to=http://www.jd.com/", nullptr},
        AddressCase{"EncodedQuery", "http://a.b/t?backurl=http%3A%2F%2Fwww.dangdang.com",
                    "http://a.b/t?backurl=http%3A%2F%2Fwww.dangdang.com", nullptr},
        AddressCase{"ChineseText", "http://a.cn/list.aspx?k=手机", "http://a.cn/list.aspx?k=%E6%89%8B%E6%9C%BA", nullptr},
        AddressCase{"ChineseEncoded", "http://a.cn/list.aspx?k=%CA%D6%BB%FA", "http://a.cn/list.aspx?k=%CA%D6%BB%FA",
                    nullptr},
        AddressCase{"ChineseHost", "http://例子.中国/x", "http://xn--fsqu00a.xn--fiqs8s/x", nullptr}),
    [](const ::testing::TestParamInfo<AddressCase>& param) { return std::string(param.param.name); });

class RecordingLauncher : public BrowserLauncher {
public:
    void open(const QString& url) override { opened << url; }
    QStringList opened;
};

TEST(CheckedBrowserTest, PassesOnlyCheckedAddressesInTheirEncodedForm)
{
    auto inner = std::make_unique<RecordingLauncher>();
    RecordingLauncher& record = *inner;
    CheckedBrowser browser(std::move(inner));
    for (const char* refused : {"file:///etc/passwd", "--renderer-cmd-prefix=x", "javascript:1", "http://"})
        EXPECT_THROW(browser.open(QString::fromUtf8(refused)), BrowserAddressError) << refused;
    EXPECT_TRUE(record.opened.isEmpty());
    browser.open(QString::fromUtf8("HTTP://A.B/k=手机"));
    EXPECT_EQ(record.opened, QStringList{"http://a.b/k=%E6%89%8B%E6%9C%BA"});
}

// A browser program that writes every argument it is given on a line of its own.
class BrowserScript {
public:
    explicit BrowserScript(const QString& name) : path_(dir_.filePath(name)), record_(dir_.filePath("args.txt"))
    {
        QFile script(path_);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record_ + ".part' && mv '"
                      + record_ + ".part' '" + record_ + "'\n")
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path() const { return path_; }
    // The arguments of the one run, once it has finished.
    QStringList arguments() const
    {
        QDeadlineTimer deadline(20000);
        while (!QFile::exists(record_) && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QFile file(record_);
        if (!file.open(QIODevice::ReadOnly))
            return {"(not run)"};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir dir_;
    QString path_;
    QString record_;
};

TEST(SystemBrowserTest, ChecksTheAddressBeforeStartingAnything)
{
    // Were the program started first, the failure would be about the missing program.
    SystemBrowser browser("/no/such/browser");
    for (const char* refused : {"file:///etc/passwd", "--renderer-cmd-prefix=x", " http://x", "http://x/a\nb"})
        EXPECT_THROW(browser.open(QString::fromUtf8(refused)), BrowserAddressError) << refused;
}

TEST(SystemBrowserTest, GivesTheAddressAsTheLastArgument)
{
    struct Case {
        const char* program;     // the script's file name
        const char* arguments;   // after the program in browser_command
        QStringList expected;
    } cases[] = {
        {"browser.sh", "", {"http://a.b/k=%E6%89%8B"}},
        {"browser.sh", " --new-window", {"--new-window", "http://a.b/k=%E6%89%8B"}},
        {"chromium", "", {"--", "http://a.b/k=%E6%89%8B"}},
        {"chromium", " --incognito --", {"--incognito", "--", "http://a.b/k=%E6%89%8B"}},
    };
    for (const Case& c : cases) {
        BrowserScript script(c.program);
        SystemBrowser(script.path() + c.arguments).open(QString::fromUtf8("http://a.b/k=手"));
        EXPECT_EQ(script.arguments(), c.expected) << c.program << c.arguments;
    }
}

} // namespace
} // namespace hh
