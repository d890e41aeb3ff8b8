#include "settings/service_address.h"

#include <gtest/gtest.h>

using namespace hh;

TEST(ServiceAddress, EveryRequestAsFormed)
{
    const QString h = "svc.example:8080";
    struct Case {
        const char* name;
        QByteArray got;
        QByteArray expected;
    };
    // comparison_page, site_root and contact_page return QString, hence toLatin1 so every case
    // compares QByteArray. my_favourites with true adds d=down, and add and delete hit the same
    // OpFav page with i= and uf= respectively.
    const Case cases[] = {
        {"account", address::random_user(h), "http://svc.example:8080/RandomUser.aspx"},
        {"version", address::version_page("ver.example", "10"), "http://ver.example/Ver/Ver10.html"},
        {"search", address::list_all(h, "ipod", "hh1", "pldox"),
         "http://svc.example:8080/ListAll.aspx?word=ipod&u=hh1&p=pldox"},
        {"empty account", address::list_all(h, "ipod", "", ""),
         "http://svc.example:8080/ListAll.aspx?word=ipod&u=&p="},
        {"a&b is one word", address::list_all(h, "a&b", "u", "p"),
         "http://svc.example:8080/ListAll.aspx?word=a%26b&u=u&p=p"},
        {"reserved characters", address::list_all(h, "# % + x", "u", "p"),
         "http://svc.example:8080/ListAll.aspx?word=%23%20%25%20%2B%20x&u=u&p=p"},
        {"Chinese as GBK", address::list_all(h, QStringLiteral("手机"), "u", "p"),
         "http://svc.example:8080/ListAll.aspx?word=%CA%D6%BB%FA&u=u&p=p"},
        {"favourites", address::my_favourites(h, "hh1", "pldox", false),
         "http://svc.example:8080/ListAllMyFav.aspx?u=hh1&p=pldox"},
        {"price drops", address::my_favourites(h, "hh1", "pldox", true),
         "http://svc.example:8080/ListAllMyFav.aspx?u=hh1&p=pldox&d=down"},
        {"add", address::add_favourite(h, "hh1", "pldox", "100587"),
         "http://svc.example:8080/OpFav.aspx?u=hh1&p=pldox&i=100587"},
        {"delete", address::delete_favourite(h, "hh1", "pldox", "42"),
         "http://svc.example:8080/OpFav.aspx?u=hh1&p=pldox&uf=42"},
        {"comparison", address::comparison_page(h, QStringLiteral("H&M 手机")).toLatin1(),
         "http://svc.example:8080/list.aspx?k=H%26M%20%CA%D6%BB%FA"},
        {"site", address::site_root(h).toLatin1(), "http://svc.example:8080/"},
        {"contact", address::contact_page(h).toLatin1(), "http://svc.example:8080/contact.html"},
        {"price history", address::price_history(h, "100587"), "http://svc.example:8080/PriceHistory.aspx?i=100587"},
        // A host given with https:// is reached over TLS; http:// or none means plain HTTP.
        {"https host", address::random_user("https://svc.example:8443"), "https://svc.example:8443/RandomUser.aspx"},
        {"https in capitals, slash", address::random_user("HTTPS://svc.example/"), "https://svc.example/RandomUser.aspx"},
        {"https version host", address::version_page("https://ver.example", "10"), "https://ver.example/Ver/Ver10.html"},
        {"http host", address::random_user("http://svc.example:8080"), "http://svc.example:8080/RandomUser.aspx"},
        {"price history, odd offer number", address::price_history(h, "1&x=2"),
         "http://svc.example:8080/PriceHistory.aspx?i=1%26x%3D2"},
    };
    // EXPECT_EQ rather than ASSERT, so every failing case is reported, each tagged with its name.
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}
