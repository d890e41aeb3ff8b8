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
    results_query = query("select * from cxnr order by jg");
    favourites_query = query("select * from scnr order by scsj");
    snapshot_query = query("select * from cxnr order by jg");
    picture_index_query = query("select * from tpb");
    settings_query = query("select * from xxb");
    settings_row = std::make_unique<SettingsRow>(*settings_query, settings, session);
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

int ClientRig::count(const QString& table)
{
    Query q(*db, "select * from " + table);
    q.open();
    return q.record_count();
}

} // namespace hh::testing
