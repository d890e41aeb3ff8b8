/*
 * Builds the start-up state in dependency order: the database opens first in the temporary folder,
 * since every store, query and the settings row is made on it; then the settings row is read, the
 * picture folder created and the picture client set up. column() and count() read a whole table
 * through a fresh query of their own, while stored_results() reuses one kept query.
 */
#include "client_rig.h"

namespace hh::testing {

ClientRig::ClientRig()
{
    db = Database::open(dir.make_db(), settings.db_password());
    auto query = [this](const char* sql) {
        auto q = std::make_unique<Query>(*db, QString::fromUtf8(sql));
        q->open();
        return q;
    };
    results = std::make_unique<ResultsStore>(*db);
    favourites = std::make_unique<FavouritesStore>(*db);
    stored_results_ = query("select * from cxnr order by rowid");
    settings_row = std::make_unique<SettingsRow>(*db, settings, session);
    settings_row->open_and_read();
    cache = ThumbCache(dir.file("tmp") + "/hhpic/");
    cache.ensure_folder();
    http = std::make_unique<HttpClient>(picture_http_options(2, 5));
}

QStringList ClientRig::column(const QString& table, const QString& field)
{
    Query q(*db, "select * from " + table);
    q.open();
    QStringList out;
    for (int r = 0; r < q.record_count(); ++r)
        out << q.text_at(r, field);
    return out;
}

Query& ClientRig::stored_results()
{
    // Closing and reopening runs the select again, so rows written since the last call show.
    stored_results_->close();
    stored_results_->open();
    return *stored_results_;
}

int ClientRig::count(const QString& table)
{
    Query q(*db, "select * from " + table);
    q.open();
    return q.record_count();
}

} // namespace hh::testing
