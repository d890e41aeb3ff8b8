#pragma once
// A client in a fresh working folder, talking to the bundled service on a private port;
// message boxes (the error report among them) are recorded and answered with OK.
// Controls are found by their object names, as a person finds them by sight.
#include "shell/error_report.h"
#include "shell/main_window.h"
#include "shell/message_box.h"

#include "platform/guarded.h"
#include "settings/text_cipher.h"
#include "store/database.h"
#include "testing/stored_rows.h"
#include "store/settings_table.h"
#include "testing/test_support.h"
#include "views/data_grid.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace hh {

class ClientFixture : public ::testing::Test {
protected:
    ClientFixture() = default;
    // A service started with these options besides its data folder and address.
    explicit ClientFixture(const QStringList& service_options) : service({}, {}, service_options) {}

    // The database password the client uses when hhbj.ini names none.
    static QString password() { return AppSettings().db_password(); }

    void SetUp() override
    {
        MessageSeam::set_handler([this](const MessageRequest& r) {
            messages << r.text;
            return true;
        });
        install_error_report();
        db_path = dir.make_db();
        write_ini({});
    }
    void TearDown() override
    {
        set_error_reporter({});
        MessageSeam::clear_handler();
    }

    // hhbj.ini with the hosts (the service's unless given) and the extra lines, which may
    // override the ones written first. No price-drop watch and no keyring, so nothing reaches a
    // session bus.
    void write_ini(const QStringList& extra, const QString& host = {})
    {
        const QString h = host.isEmpty() ? service.host() : host;
        QFile f(dir.file("hhbj.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The password keys hhmd.dat: the keyring has tests of its own.
        f.write(("service_host=" + h + "\nversion_host=" + h +
                 "\nbrowser_command=/bin/true\nwatch_minutes=0\ndb_key_source=setting\n")
                    .toUtf8());
        for (const QString& line : extra)
            f.write((line + "\n").toUtf8());
    }

    std::unique_ptr<MainWindow> start()
    {
        auto w = std::make_unique<MainWindow>();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // The start-up sequence runs after the first paint.
        EXPECT_TRUE(hh::testing::wait_until([&] { return w->is_ready(); }, 15000));
        return w;
    }

    // The child of parent with that object name; a missing one fails the test.
    template <typename T>
    static T* child(const QObject& parent, const QString& name)
    {
        T* found = parent.findChild<T*>(name);
        if (!found)
            throw std::runtime_error("no child named " + name.toStdString());
        return found;
    }

    // Whether the view of that name is on screen; a view never shown may not be made yet.
    static bool shown(const QObject& window, const QString& view)
    {
        const QWidget* found = window.findChild<QWidget*>(view);
        return found && found->isVisible();
    }

    // A left click in the middle of the control, as the pointer gives it.
    static void click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }
    // A click in the middle of a grid's cell, as the pointer makes it.
    static void click_cell(DataGrid* grid, int row, int column)
    {
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
    // Whether the event loop runs: a timer started now fires.
    static bool timer_fires()
    {
        bool fired = false;
        QTimer::singleShot(0, [&] { fired = true; });
        return hh::testing::wait_until([&] { return fired; }, 5000);
    }

    // Replaces the text of an edit box key by key, as a person selects it all and types.
    static void type(QLineEdit* edit, const QString& text)
    {
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }

    // A field of the settings row as stored, deciphered, read through a second connection.
    QString stored(const QString& field)
    {
        auto db = Database::open(db_path, password());
        hh::testing::StoredRows q(*db, QStringLiteral("select * from %1").arg(settings_table::name));
        const QString c = q.record_count() > 0 ? q.text_at(0, field) : QString();
        return c.isEmpty() ? QString() : decrypt_str(c, AppSettings().cipher_key(), AppSettings().fallback_key());
    }

    hh::testing::TempWorkDir dir;
    hh::testing::ServiceProcess service;
    QString db_path;
    QStringList messages;
};

} // namespace hh
