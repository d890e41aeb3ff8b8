#include "client_rig.h"

namespace hh::testing {

ClientRig::ClientRig()
{
    db = Database::open(dir.make_db(), settings.db_password());
    results = std::make_unique<ResultsStore>(*db);
    favourites = std::make_unique<FavouritesStore>(*db);
    settings_row = std::make_unique<SettingsRow>(*db, settings, session);
    settings_row->open_and_read();
    cache = ThumbCache(dir.file("tmp") + "/hhpic/");
    cache.ensure_folder();
    http = std::make_unique<HttpClient>(picture_http_options(2, 5));
}

QStringList ClientRig::column(const QString& table, const QString& field)
{
    return StoredRows(*db, "select * from " + table + " order by rowid").column(field);
}

StoredRows ClientRig::stored_results()
{
    return StoredRows(*db, "select * from cxnr order by rowid");
}

int ClientRig::count(const QString& table)
{
    return StoredRows(*db, "select * from " + table).record_count();
}

} // namespace hh::testing
