#pragma once
// The client's store and state as start-up leaves them, for tests of the page readers:
// a fresh hhmd.dat in a temporary working folder, every query open on its designed
// statement, the settings row made, the picture folder created, the search view shown
// and no account pending.
#include "platform/http_client.h"
#include "platform/thumb_cache.h"
#include "settings/app_settings.h"
#include "settings/session.h"
#include "settings/settings_row.h"
#include "store/database.h"
#include "store/favourites_store.h"
#include "store/query.h"
#include "store/results_store.h"
#include "testing/recording_ui.h"
#include "testing/test_support.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace hh::testing {

struct ClientRig {
    ClientRig();
    // Values of one field of a table, in rowid order, read through a query of their own.
    QStringList column(const QString& table, const QString& field);
    int count(const QString& table);
    // Table cxnr as it is stored now, in page order, read anew.
    Query& stored_results();

    TempWorkDir dir;
    AppSettings settings;
    Session session;
    RecordingUi ui;
    std::unique_ptr<Database> db;
    std::unique_ptr<ResultsStore> results;        // the owner of table cxnr
    std::unique_ptr<FavouritesStore> favourites;  // the owner of table scnr
    std::unique_ptr<Query> stored_results_;       // stored_results()'s
    std::unique_ptr<SettingsRow> settings_row;
    std::unique_ptr<HttpClient> http;             // the window's client for pictures
    ThumbCache cache{QString()};
};

} // namespace hh::testing
