#include "service/sqlite_store.h"

#include "service/feed_import.h"
#include "service/schema.h"
#include "service/sqlite_engine.h"
#include "service/time_upgrade.h"

namespace hh::service {
namespace {

// The store's file in the data folder, which is created when missing.
std::filesystem::path file_in(const std::filesystem::path& data_dir)
{
    std::filesystem::create_directories(data_dir);
    return data_dir / Store::kFileName;
}

// Each step brings the schema from the version before it to its own.
struct SchemaStep {
    int version;
    const char* sql;
};

constexpr SchemaStep kSchemaSteps[] = {
    {1, R"(
CREATE TABLE offers(
  bh INTEGER PRIMARY KEY,
  cph TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  keyword TEXT NOT NULL,
  merchant TEXT NOT NULL,
  cxsj TEXT NOT NULL,
  hdxx TEXT NOT NULL,
  price_cents INTEGER NOT NULL CHECK(price_cents > 0),
  popularity INTEGER NOT NULL);
CREATE TABLE accounts(
  user TEXT PRIMARY KEY,
  password TEXT,
  created TEXT NOT NULL);
CREATE TABLE favourites(
  ufid INTEGER PRIMARY KEY AUTOINCREMENT,
  user TEXT NOT NULL,
  bh INTEGER NOT NULL REFERENCES offers(bh),
  stored_price_cents INTEGER NOT NULL,
  stored_at TEXT NOT NULL,
  UNIQUE(user, bh));
CREATE TABLE feedback(
  id INTEGER PRIMARY KEY,
  contact TEXT NOT NULL,
  message TEXT NOT NULL,
  received TEXT NOT NULL);
CREATE TABLE catalogue_version(
  id INTEGER PRIMARY KEY CHECK(id = 1),
  n INTEGER NOT NULL);
INSERT INTO catalogue_version(id, n) VALUES(1, 0);
CREATE TRIGGER offer_price_changed AFTER UPDATE OF price_cents ON offers
  BEGIN UPDATE catalogue_version SET n = n + 1 WHERE id = 1; END;
CREATE TRIGGER offer_added AFTER INSERT ON offers
  BEGIN UPDATE catalogue_version SET n = n + 1 WHERE id = 1; END;
CREATE TRIGGER offer_removed AFTER DELETE ON offers
  BEGIN UPDATE catalogue_version SET n = n + 1 WHERE id = 1; END;
)"},
    {2, R"(
CREATE TABLE price_history(
  id INTEGER PRIMARY KEY,
  bh INTEGER NOT NULL REFERENCES offers(bh),
  at TEXT NOT NULL,
  price_cents INTEGER NOT NULL CHECK(price_cents > 0));
CREATE INDEX price_history_by_offer ON price_history(bh, at);
)"},
    // Times become instants; local_times_to_instants does the work.
    {3, ""},
    {4, kFeedColumnsSql},
    {5, R"(
ALTER TABLE accounts ADD COLUMN handed_to TEXT;
CREATE INDEX accounts_unbound ON accounts(created) WHERE password IS NULL;
)"},
    {6, R"(
ALTER TABLE offers ADD COLUMN changed_in INTEGER NOT NULL DEFAULT 0;
CREATE INDEX offers_by_change ON offers(changed_in);
DROP TRIGGER IF EXISTS offer_price_changed;
DROP TRIGGER IF EXISTS offer_added;
DROP TRIGGER IF EXISTS offer_removed;
)"},
    // Products are matched in memory; no statement looks an offer up by its GTIN, and
    // the index cost every new offer a write.
    {7, "DROP INDEX IF EXISTS offers_by_gtin;"},
    // The history no longer names the offers table as its parent: nothing deletes an
    // offer, its entries are written with the offer or for one just read, and the check
    // cost every entry a look-up. SQLite drops a reference only with its table.
    {8, R"(
CREATE TABLE price_history_kept(
  id INTEGER PRIMARY KEY,
  bh INTEGER NOT NULL,
  at TEXT NOT NULL,
  price_cents INTEGER NOT NULL CHECK(price_cents > 0));
INSERT INTO price_history_kept(id, bh, at, price_cents) SELECT id, bh, at, price_cents FROM price_history;
DROP TABLE price_history;
ALTER TABLE price_history_kept RENAME TO price_history;
CREATE INDEX price_history_by_offer ON price_history(bh, at);
)"},
};

// Rewrites the local wall-clock times of an earlier release as instants.
void local_times_to_instants(Connection& db)
{
    for (const TimeColumn& column : kTimeColumns) {
        std::vector<LocalTimeRow> rows;
        {
            Query read(db, select_local_times(column));
            while (read->step())
                rows.push_back({read->text_at(0), read->text_at(1), read->text_at(2)});
        }
        Query update(db, std::string("UPDATE ") + column.table + " SET " + column.column + " = ?2 WHERE " +
                             column.key + " = ?1");
        for (const StoredTime& changed : stored_times_for(rows)) {
            update->bind(1, changed.key).bind(2, changed.text);
            update->run();
            update->reset();
        }
    }
}

bool has_table(Connection& db, const char* name)
{
    Query find(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    find->bind(1, name);
    return find->step();
}

// The schema version of the file; files from before versions were kept are told
// apart by their tables.
int schema_version_of(Connection& db)
{
    if (has_table(db, "schema_version")) {
        Query version(db, "SELECT version FROM schema_version WHERE id = 1");
        return version->step() ? int(version->int_at(0)) : 0;
    }
    if (!has_table(db, "offers"))
        return 0;
    return has_table(db, "price_history") ? 2 : 1;
}

// Creates the tables of a new file, or brings an older file's up to date; refuses a
// file of a newer schema.
void upgrade_schema(const std::filesystem::path& file)
{
    Connection db(file);
    // Under the write lock, so two processes opening a new or old file do not race,
    // and in one transaction, so an upgrade that fails leaves the file as it was.
    Transaction tx(db);
    const int found = schema_version_of(db);
    refuse_newer_schema(found, file.string());
    if (found == kSchemaVersion && has_table(db, "schema_version"))
        return;
    for (const auto& step : kSchemaSteps)
        if (step.version > found)
            db.exec(step.sql);
    if (found > 0 && found < 3)
        local_times_to_instants(db);
    db.exec("CREATE TABLE IF NOT EXISTS schema_version(id INTEGER PRIMARY KEY CHECK(id = 1), version INTEGER NOT NULL)");
    {
        Query set(db, "INSERT OR REPLACE INTO schema_version(id, version) VALUES(1, ?1)");
        set->bind(1, std::int64_t(kSchemaVersion));
        set->run();
    }
    tx.commit();
}

} // namespace

SqliteStore::SqliteStore(const std::filesystem::path& data_dir, const Clock& clock, FirstCatalogue first)
    : SqlStore(clock, std::make_unique<SqliteEngine>(file_in(data_dir)))
{
    upgrade_schema(data_dir / kFileName);
    seed_when_empty(first);
}

} // namespace hh::service
