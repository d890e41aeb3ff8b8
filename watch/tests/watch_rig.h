#pragma once
// What the watch tests share: a working folder with hhmd.dat and hhbj.ini, the bundled
// service, an account on it and favourites whose price the service can move, and a run of
// the hhbj-watch program in that folder.
#include "settings/app_settings.h"
#include "settings/session.h"
#include "store/database.h"
#include "testing/test_support.h"

#include <QProcessEnvironment>
#include <QString>
#include <memory>

namespace hh::testing {

struct WatcherRun {
    int code = -1;
    QString log;   // what it wrote to standard error
};

// Runs hhbj-watch in dir with env and waits for it, keeping this thread's event loop
// turning (a notification service in this process must answer it meanwhile).
WatcherRun run_watcher(const QString& dir, const QProcessEnvironment& env, const QStringList& args = {});

// The environment of a desktop without a session bus: a watcher run under it can show
// nothing, whatever bus the test itself runs under.
QProcessEnvironment without_session_bus();

// Writes the settings row with an enciphered account, as the client stores one.
void store_account(Database& db, const AppSettings& settings, const QString& user, const QString& password);

// Writes hhbj.ini in dir from key=value lines.
void write_ini(const QString& dir, const QStringList& lines);

class WatchRig {
public:
    struct Favourite {
        QString favourite_id;
        QString product_code;
        QString product_name;
        QString stored_price;   // as the favourites page writes it
        QString merchant;
    };

    WatchRig();
    // A new favourite from a search for the word; read back from the favourites page.
    Favourite add_favourite(const QString& word);
    // "hhbj-service set-price" on the service's data folder.
    void set_price(const QString& product_code, const QString& price);

    TempWorkDir dir;
    ServiceProcess service;
    std::unique_ptr<Database> db;
    AppSettings settings;
    Session session;      // holds the account the client would hold
};

} // namespace hh::testing
