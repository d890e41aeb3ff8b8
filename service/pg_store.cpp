#include "service/pg_store.h"

#include "service/feed_import.h"
#include "service/pg_engine.h"
#include "service/schema.h"
#include "service/time_upgrade.h"

namespace hh::service {
namespace {

// Taken by every process while it creates or upgrades the tables, so two processes
// starting on a new database do not both build it.
constexpr std::int64_t kSchemaLockKey = 0x6868626a0001;

// Each step brings the schema from the version before it to its own; the numbers
// match the SQLite store's.
struct SchemaStep {
    int version;
    const char* sql;
};

constexpr SchemaStep kSchemaSteps[] = {
    {1, R"(
CREATE TABLE offers(
  bh bigint PRIMARY KEY,
  cph text NOT NULL UNIQUE,
  name text NOT NULL,
  keyword text NOT NULL,
  merchant text NOT NULL,
  cxsj text NOT NULL,
  hdxx text NOT NULL,
  price_cents bigint NOT NULL CHECK(price_cents > 0),
  popularity bigint NOT NULL);
CREATE TABLE accounts(
  "user" text PRIMARY KEY,
  password text,
  created text NOT NULL);
CREATE TABLE favourites(
  ufid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  "user" text NOT NULL,
  bh bigint NOT NULL REFERENCES offers(bh),
  stored_price_cents bigint NOT NULL,
  stored_at text NOT NULL,
  UNIQUE("user", bh));
CREATE TABLE feedback(
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  contact text NOT NULL,
  message text NOT NULL,
  received text NOT NULL);
CREATE TABLE catalogue_version(
  id integer PRIMARY KEY CHECK(id = 1),
  n bigint NOT NULL);
INSERT INTO catalogue_version(id, n) VALUES(1, 0);
CREATE FUNCTION catalogue_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE catalogue_version SET n = n + 1 WHERE id = 1;
  RETURN NULL;
END $$;
CREATE TRIGGER offers_changed AFTER INSERT OR DELETE OR UPDATE OF price_cents ON offers
  FOR EACH STATEMENT EXECUTE FUNCTION catalogue_changed();
)"},
    {2, R"(
CREATE TABLE price_history(
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  bh bigint NOT NULL REFERENCES offers(bh),
  at text NOT NULL,
  price_cents bigint NOT NULL CHECK(price_cents > 0));
CREATE INDEX price_history_by_offer ON price_history(bh, at);
)"},
    // Times become instants; local_times_to_instants does the work.
    {3, ""},
    {4, kFeedColumnsSql},
    {5, R"(
ALTER TABLE accounts ADD COLUMN handed_to text;
CREATE INDEX accounts_unbound ON accounts(created) WHERE password IS NULL;
)"},
    {6, R"(
ALTER TABLE offers ADD COLUMN changed_in bigint NOT NULL DEFAULT 0;
CREATE INDEX offers_by_change ON offers(changed_in);
DROP TRIGGER IF EXISTS offers_changed ON offers;
DROP FUNCTION IF EXISTS catalogue_changed();
)"},
    // Products are matched in memory; no statement looks an offer up by its GTIN, and
    // the index cost every new offer a write.
    {7, "DROP INDEX IF EXISTS offers_by_gtin;"},
    // The history no longer names the offers table as its parent: nothing deletes an
    // offer, its entries are written with the offer or for one just read, and the check
    // locked every offer an import added a second time.
    {8, "ALTER TABLE price_history DROP CONSTRAINT IF EXISTS price_history_bh_fkey;"},
};

// Rewrites the local wall-clock times of an earlier release as instants.
void local_times_to_instants(PgConnection& db)
{
    for (const TimeColumn& column : kTimeColumns) {
        const PgResult read = db.run(select_local_times(column));
        std::vector<LocalTimeRow> rows;
        rows.reserve(size_t(read.rows()));
        for (int i = 0; i < read.rows(); ++i)
            rows.push_back({read.text_at(i, 0), read.text_at(i, 1), read.text_at(i, 2)});
        std::vector<std::string> keys, texts;
        for (auto& changed : stored_times_for(rows)) {
            keys.push_back(std::move(changed.key));
            texts.push_back(std::move(changed.text));
        }
        if (keys.empty())
            continue;
        db.run(std::string("UPDATE ") + column.table + " t SET " + column.column +
                   " = u.text FROM unnest($1::text[], $2::text[]) AS u(key, text) WHERE t." + column.key +
                   "::text = u.key",
               {pg_array(keys), pg_array(texts)});
    }
}

bool is_true(const PgResult& r, int row, int column)
{
    return !r.null_at(row, column) && r.text_at(row, column) == "t";
}

// Creates the tables when missing or brings an older schema up to date, in one
// transaction under a lock every process takes for it; refuses a newer schema.
void prepare_schema(const std::string& conninfo)
{
    PgConnection db(conninfo);
    PgTransaction tx(db);
    db.run("SELECT pg_advisory_xact_lock($1::bigint)", {kSchemaLockKey});
    int found = 0;
    if (is_true(db.run("SELECT to_regclass('schema_version') IS NOT NULL"), 0, 0)) {
        const PgResult version = db.run("SELECT version FROM schema_version WHERE id = 1");
        found = version.rows() > 0 ? int(version.int_at(0, 0)) : 0;
    }
    refuse_newer_schema(found, "The PostgreSQL database");
    if (found < kSchemaVersion) {
        for (const auto& step : kSchemaSteps)
            if (step.version > found && *step.sql)
                db.exec_script(step.sql);
        if (found > 0 && found < 3)
            local_times_to_instants(db);
        db.exec_script("CREATE TABLE IF NOT EXISTS schema_version("
                       "id integer PRIMARY KEY CHECK(id = 1), version integer NOT NULL)");
        db.run("INSERT INTO schema_version(id, version) VALUES(1, $1::integer) "
               "ON CONFLICT (id) DO UPDATE SET version = EXCLUDED.version",
               {kSchemaVersion});
    }
    tx.commit();
}

} // namespace

PgStore::PgStore(std::string conninfo, const Clock& clock, FirstCatalogue first)
    : SqlStore(clock, std::make_unique<PgEngine>(conninfo))
{
    prepare_schema(conninfo);
    seed_when_empty(first);
}

} // namespace hh::service
