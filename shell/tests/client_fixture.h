#pragma once
// A client in a fresh working folder, talking to the bundled service on a private port;
// message boxes are recorded and answered with OK.
#include "shell/message_box.h"
#include "shell/tfrmhhbj.h"

#include "settings/text_cipher.h"
#include "store/database.h"
#include "store/query.h"
#include "testing/test_support.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace hh {

class ClientFixture : public ::testing::Test {
protected:
    static constexpr const char* kPassword = "tqzbmvej19871224";

    void SetUp() override
    {
        MessageSeam::set_handler([this](const MessageRequest& r) {
            messages << r.text;
            return true;
        });
        db_path = dir.make_db();
        write_ini({});
    }
    void TearDown() override { MessageSeam::clear_handler(); }

    // hhbj.ini with the hosts (the service's unless given) and the extra lines.
    void write_ini(const QStringList& extra, const QString& host = {})
    {
        const QString h = host.isEmpty() ? service.host() : host;
        QFile f(dir.file("hhbj.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("service_host=" + h + "\nversion_host=" + h + "\nbrowser_command=/bin/true\n").toUtf8());
        for (const QString& line : extra)
            f.write((line + "\n").toUtf8());
    }

    std::unique_ptr<Tfrmhhbj> start()
    {
        auto w = std::make_unique<Tfrmhhbj>();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }

    // A field of the settings row as stored, deciphered, read through a second connection.
    QString stored(const QString& field)
    {
        auto db = Database::open(db_path, kPassword);
        Query q(*db, "select * from xxb");
        q.open();
        const QString c = q.field_text(field);
        return c.isEmpty() ? QString() : decrypt_str(c, AppSettings().cipher_key(), AppSettings().fallback_key());
    }

    hh::testing::TempWorkDir dir;
    hh::testing::ServiceProcess service;
    QString db_path;
    QStringList messages;
};

} // namespace hh
