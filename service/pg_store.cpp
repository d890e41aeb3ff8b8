#include "service/pg_store.h"

#include "service/catalogue.h"
#include "service/instant.h"
#include "service/password_hash.h"
#include "service/price.h"
#include "service/price_history.h"
#include "service/schema.h"
#include "service/time_upgrade.h"

namespace hh::service {
namespace {

// "user" is a reserved word in PostgreSQL, hence quoted wherever it names a column.
constexpr const char* kOfferColumns = "o.bh, o.cph, o.name, o.keyword, o.merchant, o.cxsj, o.hdxx, o.price_cents, o.popularity, "
    "o.availability, o.link, o.gtin, o.brand, o.mpn, o.withdrawn";
constexpr int kOfferColumnCount = 15;

// Taken by every process while it creates, upgrades or seeds the tables, so two
// processes starting on a new database do not both build it.
constexpr std::int64_t kSchemaLockKey = 0x6868626a0001;
// Taken by every import, so two processes never apply feeds at once nor hand out the
// same offer numbers.
constexpr std::int64_t kImportLockKey = 0x6868626a0002;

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
};

// Moves the catalogue version for the change the open transaction makes, and returns
// the number its offers are to remember. The row stays locked until the transaction
// ends, so versions are taken in the order their changes become visible.
std::int64_t next_version(PgConnection& db)
{
    return db.run("UPDATE catalogue_version SET n = n + 1 WHERE id = 1 RETURNING n").int_at(0, 0);
}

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

// Reads the nine offer columns of a row starting at `first`.
Offer offer_from(const PgResult& r, int row, int first = 0)
{
    Offer o;
    o.offer_number = r.int_at(row, first);
    o.product_code = r.text_at(row, first + 1);
    o.name = r.text_at(row, first + 2);
    o.keyword = r.text_at(row, first + 3);
    o.merchant = r.text_at(row, first + 4);
    o.cxsj = r.text_at(row, first + 5);
    o.hdxx = r.text_at(row, first + 6);
    o.price_cents = r.int_at(row, first + 7);
    o.popularity = r.int_at(row, first + 8);
    o.availability = r.text_at(row, first + 9);
    o.link = r.text_at(row, first + 10);
    o.gtin = r.text_at(row, first + 11);
    o.brand = r.text_at(row, first + 12);
    o.mpn = r.text_at(row, first + 13);
    o.withdrawn = r.int_at(row, first + 14) != 0;
    return o;
}

bool is_true(const PgResult& r, int row, int column)
{
    return !r.null_at(row, column) && r.text_at(row, column) == "t";
}

std::vector<Offer> all_offers(PgConnection& db)
{
    const PgResult r = db.run(std::string("SELECT ") + kOfferColumns + " FROM offers o ORDER BY o.bh");
    std::vector<Offer> offers;
    offers.reserve(size_t(r.rows()));
    for (int i = 0; i < r.rows(); ++i)
        offers.push_back(offer_from(r, i));
    return offers;
}

// Adds prices to the history in one statement: (offer number, cents) pairs, all at `at`, or
// each at its own time.
void add_history(PgConnection& db, const std::vector<std::int64_t>& offer_number, const std::vector<std::string>& at,
                 const std::vector<std::int64_t>& cents)
{
    db.run("INSERT INTO price_history(bh, at, price_cents) "
           "SELECT * FROM unnest($1::bigint[], $2::text[], $3::bigint[])",
           {pg_array(offer_number), pg_array(at), pg_array(cents)});
}

} // namespace

PgStore::PgStore(std::string conninfo, const Clock& clock, FirstCatalogue first)
    : Store(clock), pool_(std::move(conninfo))
{
    prepare_database(first);
}

void PgStore::prepare_database(FirstCatalogue first)
{
    auto db = pool_.acquire();
    PgTransaction tx(*db);
    db->run("SELECT pg_advisory_xact_lock($1::bigint)", {kSchemaLockKey});
    int found = 0;
    if (is_true(db->run("SELECT to_regclass('schema_version') IS NOT NULL"), 0, 0)) {
        const PgResult version = db->run("SELECT version FROM schema_version WHERE id = 1");
        found = version.rows() > 0 ? int(version.int_at(0, 0)) : 0;
    }
    refuse_newer_schema(found, "The PostgreSQL database");
    if (found < kSchemaVersion) {
        for (const auto& step : kSchemaSteps)
            if (step.version > found && *step.sql)
                db->exec_script(step.sql);
        if (found > 0 && found < 3)
            local_times_to_instants(*db);
        db->exec_script("CREATE TABLE IF NOT EXISTS schema_version("
                        "id integer PRIMARY KEY CHECK(id = 1), version integer NOT NULL)");
        db->run("INSERT INTO schema_version(id, version) VALUES(1, $1::integer) "
                "ON CONFLICT (id) DO UPDATE SET version = EXCLUDED.version",
                {kSchemaVersion});
    }
    seed_when_empty(*db, first);
    tx.commit();
}

void PgStore::seed_when_empty(PgConnection& db, FirstCatalogue first)
{
    const PgResult counts = db.run("SELECT (SELECT count(*) FROM offers), (SELECT count(*) FROM price_history)");
    if (counts.int_at(0, 0) == 0 && first == FirstCatalogue::BuiltIn) {
        std::vector<std::int64_t> offer_number, price, popularity;
        std::vector<std::string> product_code, name, keyword, merchant, cxsj, hdxx;
        for (const Offer& o : build_catalogue()) {
            offer_number.push_back(o.offer_number);
            product_code.push_back(o.product_code);
            name.push_back(o.name);
            keyword.push_back(o.keyword);
            merchant.push_back(o.merchant);
            cxsj.push_back(o.cxsj);
            hdxx.push_back(o.hdxx);
            price.push_back(o.price_cents);
            popularity.push_back(o.popularity);
        }
        db.run("INSERT INTO offers(bh, cph, name, keyword, merchant, cxsj, hdxx, price_cents, popularity) "
               "SELECT * FROM unnest($1::bigint[], $2::text[], $3::text[], $4::text[], $5::text[], $6::text[], "
               "$7::text[], $8::bigint[], $9::bigint[])",
               {pg_array(offer_number), pg_array(product_code), pg_array(name), pg_array(keyword), pg_array(merchant), pg_array(cxsj),
                pg_array(hdxx), pg_array(price), pg_array(popularity)});
    }
    // A database from before prices were kept gets the same made-up past as a new
    // one, ending at whatever each offer costs now.
    if (counts.int_at(0, 1) == 0) {
        const std::int64_t now = clock().now_s();
        std::vector<std::int64_t> offer_number, cents;
        std::vector<std::string> at;
        for (const Offer& o : all_offers(db)) {
            for (const auto& change : seeded_history(o)) {
                offer_number.push_back(o.offer_number);
                at.push_back(stored_time_text(local_day_minute(now, change.days_ago, change.minute_of_day)));
                cents.push_back(change.price_cents);
            }
        }
        add_history(db, offer_number, at, cents);
    }
}

std::string PgStore::now_text() const
{
    return stored_time_text(clock().now_s());
}

std::int64_t PgStore::count(const char* sql)
{
    auto db = pool_.acquire();
    return db->run(sql).int_at(0, 0);
}

void PgStore::set_name_source(std::function<std::string()> source)
{
    std::lock_guard lock(name_mutex_);
    name_source_ = std::move(source);
}

std::optional<std::string> PgStore::new_user(const std::string& address)
{
    std::function<std::string()> source;
    {
        std::lock_guard lock(name_mutex_);
        source = name_source_;
    }
    auto db = pool_.acquire();
    db->run("DELETE FROM accounts WHERE password IS NULL AND created < $1", {bind_cutoff_text()});
    // The primary key decides between processes: a name another one took meanwhile
    // inserts nothing, and the next candidate is tried.
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const std::string name = source ? source() : random_account_name();
        const PgResult r = db->run("INSERT INTO accounts(\"user\", password, created, handed_to) VALUES($1, NULL, $2, $3) "
                                   "ON CONFLICT (\"user\") DO NOTHING",
                                   {name, now_text(), address});
        if (r.affected() == 1)
            return name;
    }
    return std::nullopt;
}

bool PgStore::admit(const std::string& user, const std::string& password, const std::string& address)
{
    if (user.empty() || password.empty())
        return false;
    const std::string cutoff = bind_cutoff_text();
    auto db = pool_.acquire();
    {
        const PgResult r = db->run("SELECT password, handed_to = $2 AND created >= $3 FROM accounts WHERE \"user\" = $1",
                                   {user, address, cutoff});
        // Only the account page makes accounts: a name it never gave out is refused.
        if (r.rows() == 0)
            return false;
        if (!r.null_at(0, 0)) {
            const std::string stored = r.text_at(0, 0);
            if (!password_fits(user, stored, password))
                return false;
            if (!is_password_hash(stored))
                keep_hashed(*db, user, stored, password);
            return true;
        }
        // Unbound: only its own client, in time, may bind it.
        if (!is_true(r, 0, 1))
            return false;
    }
    // First use: the password binds, unless another request bound one first.
    if (db->run("UPDATE accounts SET password = $2 "
                "WHERE \"user\" = $1 AND password IS NULL AND handed_to = $3 AND created >= $4",
                {user, stored_password(user, password), address, cutoff})
            .affected() == 1)
        return true;
    const PgResult r = db->run("SELECT password FROM accounts WHERE \"user\" = $1", {user});
    return r.rows() == 1 && !r.null_at(0, 0) && password_fits(user, r.text_at(0, 0), password);
}

void PgStore::keep_hashed(PgConnection& db, const std::string& user, const std::string& plain,
                          const std::string& password)
{
    // Only the row as it was read: another process may have hashed it meanwhile.
    db.run("UPDATE accounts SET password = $3 WHERE \"user\" = $1 AND password = $2",
           {user, plain, stored_password(user, password)});
}

std::int64_t PgStore::account_count()
{
    return count("SELECT count(*) FROM accounts");
}

SearchContext PgStore::search_context(const std::string& user, const std::string& password,
                                      const std::string& address)
{
    SearchContext context;
    bool unbound = false;
    std::optional<std::string> stored;
    {
        auto db = pool_.acquire();
        // One statement, so version, account and favourites belong to one moment. The
        // password is checked after it: the first check in a process is slow.
        const PgResult r = db->run("SELECT v.n, a.\"user\" IS NOT NULL AND a.password IS NULL, a.password, f.bh "
                                   "FROM catalogue_version v "
                                   "LEFT JOIN accounts a ON a.\"user\" = $1 "
                                   "LEFT JOIN favourites f ON f.\"user\" = a.\"user\" AND a.password IS NOT NULL "
                                   "WHERE v.id = 1 ORDER BY f.bh",
                                   {user});
        if (r.rows() == 0)
            throw DbError("the catalogue version is missing");
        context.catalogue_version = r.int_at(0, 0);
        if (!user.empty() && !password.empty()) {
            unbound = is_true(r, 0, 1);
            if (!r.null_at(0, 2)) {
                stored = r.text_at(0, 2);
                for (int i = 0; i < r.rows(); ++i)
                    if (!r.null_at(i, 3))
                        context.favourites.push_back(r.int_at(i, 3));
            }
        }
        if (stored) {
            context.admitted = password_fits(user, *stored, password);
            if (!context.admitted)
                context.favourites.clear();
            else if (!is_password_hash(*stored))
                keep_hashed(*db, user, *stored, password);
        }
    }
    // An account used for the first time: this password binds it, and it holds no
    // favourites yet, since adding one would have bound it.
    if (unbound)
        context.admitted = admit(user, password, address);
    return context;
}

std::int64_t PgStore::catalogue_version()
{
    return count("SELECT n FROM catalogue_version WHERE id = 1");
}

CatalogueState PgStore::catalogue()
{
    auto db = pool_.acquire();
    // One snapshot, so the version belongs to the offers read with it.
    PgTransaction tx(*db, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    CatalogueState state;
    state.version = db->run("SELECT n FROM catalogue_version WHERE id = 1").int_at(0, 0);
    state.offers = all_offers(*db);
    state.histories.resize(state.offers.size());
    const PgResult prices = db->run("SELECT bh, at, price_cents FROM price_history ORDER BY bh, at, id");
    size_t i = 0;
    for (int row = 0; row < prices.rows(); ++row) {
        const std::int64_t offer_number = prices.int_at(row, 0);
        while (i < state.offers.size() && state.offers[i].offer_number < offer_number)
            ++i;
        if (i < state.offers.size() && state.offers[i].offer_number == offer_number)
            state.histories[i].push_back({parse_stored_time(prices.text_at(row, 1)).value_or(0), prices.int_at(row, 2)});
    }
    tx.commit();
    return state;
}

std::int64_t PgStore::changed_offers(std::int64_t since, const OfferVisitor& visit)
{
    auto db = pool_.acquire();
    // One snapshot, so the version belongs to the offers read with it.
    PgTransaction tx(*db, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    const std::int64_t version = db->run("SELECT n FROM catalogue_version WHERE id = 1").int_at(0, 0);
    const PgResult offers = db->run(std::string("SELECT ") + kOfferColumns +
                                    " FROM offers o WHERE o.changed_in > $1 ORDER BY o.bh", {since});
    const PgResult prices = db->run("SELECT h.bh, h.at, h.price_cents FROM price_history h JOIN offers o ON o.bh = h.bh "
                                    "WHERE o.changed_in > $1 ORDER BY h.bh, h.at, h.id", {since});
    tx.commit();
    // Both in offer number order: each offer takes the prices of its number as they pass.
    int row = 0;
    std::vector<PricePoint> history;
    for (int i = 0; i < offers.rows(); ++i) {
        const Offer offer = offer_from(offers, i);
        history.clear();
        while (row < prices.rows() && prices.int_at(row, 0) < offer.offer_number)
            ++row;
        for (; row < prices.rows() && prices.int_at(row, 0) == offer.offer_number; ++row)
            history.push_back({parse_stored_time(prices.text_at(row, 1)).value_or(0), prices.int_at(row, 2)});
        visit(offer, history);
    }
    return version;
}

std::optional<Offer> PgStore::offer_by_number(std::int64_t offer_number)
{
    auto db = pool_.acquire();
    const PgResult r = db->run(std::string("SELECT ") + kOfferColumns + " FROM offers o WHERE o.bh = $1", {offer_number});
    if (r.rows() == 0)
        return std::nullopt;
    return offer_from(r, 0);
}

std::optional<Offer> PgStore::offer_by_product_code(const std::string& product_code)
{
    auto db = pool_.acquire();
    const PgResult r = db->run(std::string("SELECT ") + kOfferColumns + " FROM offers o WHERE o.cph = $1", {product_code});
    if (r.rows() == 0)
        return std::nullopt;
    return offer_from(r, 0);
}

std::int64_t PgStore::offer_count()
{
    return count("SELECT count(*) FROM offers");
}

std::vector<Favourite> PgStore::favourites(const std::string& user, bool changed_only)
{
    auto db = pool_.acquire();
    // Since it was stored: the stored price, every later one, and the current one
    // (LEAST and GREATEST pass over the NULL of an empty history).
    const PgResult r = db->run(
        std::string("SELECT f.ufid, f.\"user\", f.stored_at, f.stored_price_cents, ") + kOfferColumns +
            ", LEAST(f.stored_price_cents, o.price_cents, (SELECT min(h.price_cents) FROM price_history h "
            "WHERE h.bh = f.bh AND h.at >= f.stored_at))"
            ", GREATEST(f.stored_price_cents, o.price_cents, (SELECT max(h.price_cents) FROM price_history h "
            "WHERE h.bh = f.bh AND h.at >= f.stored_at))"
            " FROM favourites f JOIN offers o ON o.bh = f.bh WHERE f.\"user\" = $1" +
            (changed_only ? " AND o.price_cents <> f.stored_price_cents" : "") + " ORDER BY f.stored_at, f.ufid",
        {user});
    std::vector<Favourite> list;
    for (int i = 0; i < r.rows(); ++i) {
        Favourite f;
        f.favourite_id = r.int_at(i, 0);
        f.user = r.text_at(i, 1);
        f.stored_at_s = parse_stored_time(r.text_at(i, 2)).value_or(0);
        f.stored_price_cents = r.int_at(i, 3);
        f.offer = offer_from(r, i, 4);
        f.low_since_stored_cents = r.int_at(i, 4 + kOfferColumnCount);
        f.high_since_stored_cents = r.int_at(i, 5 + kOfferColumnCount);
        list.push_back(std::move(f));
    }
    return list;
}

AddResult PgStore::add_favourite(const std::string& user, std::int64_t offer_number)
{
    auto db = pool_.acquire();
    // The price is read in the same statement that stores it.
    const PgResult added = db->run("INSERT INTO favourites(\"user\", bh, stored_price_cents, stored_at) "
                                   "SELECT $1::text, bh, price_cents, $3::text FROM offers WHERE bh = $2 "
                                   "ON CONFLICT (\"user\", bh) DO NOTHING",
                                   {user, offer_number, now_text()});
    if (added.affected() == 1)
        return AddResult::Added;
    return db->run("SELECT 1 FROM offers WHERE bh = $1", {offer_number}).rows() > 0 ? AddResult::AlreadyThere
                                                                          : AddResult::UnknownOffer;
}

bool PgStore::delete_favourite(const std::string& user, std::int64_t favourite_id)
{
    auto db = pool_.acquire();
    return db->run("DELETE FROM favourites WHERE ufid = $1 AND \"user\" = $2", {favourite_id, user}).affected() == 1;
}

std::vector<PricePoint> PgStore::price_history(std::int64_t offer_number)
{
    auto db = pool_.acquire();
    const PgResult r = db->run("SELECT at, price_cents FROM price_history WHERE bh = $1 ORDER BY at, id", {offer_number});
    std::vector<PricePoint> points;
    points.reserve(size_t(r.rows()));
    for (int i = 0; i < r.rows(); ++i)
        points.push_back({parse_stored_time(r.text_at(i, 0)).value_or(0), r.int_at(i, 1)});
    return points;
}

bool PgStore::set_price(const std::string& product_code, std::int64_t cents)
{
    auto db = pool_.acquire();
    PgTransaction tx(*db);
    const PgResult found = db->run("SELECT bh, price_cents FROM offers WHERE cph = $1 FOR UPDATE", {product_code});
    if (found.rows() == 0)
        return false;
    // Setting the price it has is no change, and no new entry in its history.
    if (found.int_at(0, 1) != cents) {
        const std::int64_t offer_number = found.int_at(0, 0);
        db->run("UPDATE offers SET price_cents = $2, changed_in = $3 WHERE bh = $1", {offer_number, cents, next_version(*db)});
        db->run("INSERT INTO price_history(bh, at, price_cents) VALUES($1, $2, $3)", {offer_number, now_text(), cents});
    }
    tx.commit();
    return true;
}

int PgStore::reprice(double share, std::uint64_t seed)
{
    Repricer mover(share, seed);
    auto db = pool_.acquire();
    PgTransaction tx(*db);
    std::vector<std::int64_t> offer_number, cents;
    {
        const PgResult all = db->run("SELECT bh, price_cents FROM offers ORDER BY bh FOR UPDATE");
        for (int i = 0; i < all.rows(); ++i) {
            if (const auto moved = mover.next(all.int_at(i, 1))) {
                offer_number.push_back(all.int_at(i, 0));
                cents.push_back(*moved);
            }
        }
    }
    if (!offer_number.empty()) {
        db->run("UPDATE offers o SET price_cents = m.cents, changed_in = $3 FROM unnest($1::bigint[], $2::bigint[]) "
                "AS m(bh, cents) WHERE o.bh = m.bh",
                {pg_array(offer_number), pg_array(cents), next_version(*db)});
        add_history(*db, offer_number, std::vector<std::string>(offer_number.size(), now_text()), cents);
    }
    tx.commit();
    return int(offer_number.size());
}

ImportOutcome PgStore::import_feed(const std::string& merchant, const std::vector<FeedItem>& items,
                                   const ImportOptions& options)
{
    auto db = pool_.acquire();
    PgTransaction tx(*db);
    db->run("SELECT pg_advisory_xact_lock($1::bigint)", {kImportLockKey});
    std::vector<HeldFeedOffer> held;
    {
        const PgResult r = db->run("SELECT bh, feed_id, price_cents, withdrawn, name, link, image_link, availability, "
                                   "brand, gtin, mpn FROM offers WHERE merchant = $1 AND feed_id IS NOT NULL",
                                   {merchant});
        held.reserve(size_t(r.rows()));
        for (int i = 0; i < r.rows(); ++i)
            held.push_back({r.int_at(i, 0), r.text_at(i, 1), r.int_at(i, 2), r.int_at(i, 3) != 0, r.text_at(i, 4),
                            r.text_at(i, 5), r.text_at(i, 6), r.text_at(i, 7), r.text_at(i, 8), r.text_at(i, 9),
                            r.text_at(i, 10)});
    }
    const ImportPlan plan = plan_import(held, items, options);
    ImportOutcome outcome = plan.outcome;
    const std::string now = now_text();
    // The whole import is one change of the catalogue, whatever it holds.
    const std::int64_t version = next_version(*db);
    std::int64_t next = db->run("SELECT coalesce(max(bh), 100000) + 1 FROM offers").int_at(0, 0);
    if (!plan.added.empty()) {
        std::vector<std::int64_t> offer_number, price;
        std::vector<std::string> product_code, name, keyword, id, availability, link, image_link, brand, gtin, mpn;
        for (const FeedItem* item : plan.added) {
            if (!item->image_link.empty())
                outcome.pictures.push_back({feed_product_code(next), item->image_link});
            offer_number.push_back(next);
            product_code.push_back(feed_product_code(next++));
            name.push_back(item->title);
            keyword.push_back(keyword_in(item->title));
            price.push_back(item->price_cents);
            id.push_back(item->id);
            availability.push_back(item->availability);
            link.push_back(item->link);
            image_link.push_back(item->image_link);
            brand.push_back(item->brand);
            gtin.push_back(item->gtin);
            mpn.push_back(item->mpn);
        }
        db->run("INSERT INTO offers(bh, cph, name, keyword, merchant, cxsj, hdxx, price_cents, popularity, feed_id, "
                "availability, link, image_link, brand, gtin, mpn, withdrawn, changed_in) "
                "SELECT b, c, n, k, $13, '', '', p, 0, i, a, l, il, br, g, m, 0, $14 FROM unnest($1::bigint[], $2::text[], "
                "$3::text[], $4::text[], $5::bigint[], $6::text[], $7::text[], $8::text[], $9::text[], $10::text[], "
                "$11::text[], $12::text[]) AS u(b, c, n, k, p, i, a, l, il, br, g, m)",
                {pg_array(offer_number), pg_array(product_code), pg_array(name), pg_array(keyword), pg_array(price), pg_array(id),
                 pg_array(availability), pg_array(link), pg_array(image_link), pg_array(brand), pg_array(gtin),
                 pg_array(mpn), merchant, version});
        add_history(*db, offer_number, std::vector<std::string>(offer_number.size(), now), price);
    }
    if (!plan.changed.empty()) {
        std::vector<std::int64_t> offer_number, price, moved_offers, moved_price;
        std::vector<std::string> name, keyword, availability, link, image_link, brand, gtin, mpn;
        for (const auto& change : plan.changed) {
            const FeedItem& item = *change.item;
            offer_number.push_back(change.offer_number);
            name.push_back(item.title);
            keyword.push_back(keyword_in(item.title));
            availability.push_back(item.availability);
            link.push_back(item.link);
            image_link.push_back(item.image_link);
            brand.push_back(item.brand);
            gtin.push_back(item.gtin);
            mpn.push_back(item.mpn);
            if (change.price_changed) {
                moved_offers.push_back(change.offer_number);
                moved_price.push_back(item.price_cents);
            }
        }
        db->run("UPDATE offers o SET name = u.n, keyword = u.k, availability = u.a, link = u.l, image_link = u.il, "
                "brand = u.br, gtin = u.g, mpn = u.m, withdrawn = 0, changed_in = $10 FROM unnest($1::bigint[], "
                "$2::text[], $3::text[], $4::text[], $5::text[], $6::text[], $7::text[], $8::text[], $9::text[]) "
                "AS u(b, n, k, a, l, il, br, g, m) WHERE o.bh = u.b",
                {pg_array(offer_number), pg_array(name), pg_array(keyword), pg_array(availability), pg_array(link),
                 pg_array(image_link), pg_array(brand), pg_array(gtin), pg_array(mpn), version});
        if (!moved_offers.empty()) {
            db->run("UPDATE offers o SET price_cents = m.cents FROM unnest($1::bigint[], $2::bigint[]) AS m(bh, cents) "
                    "WHERE o.bh = m.bh",
                    {pg_array(moved_offers), pg_array(moved_price)});
            add_history(*db, moved_offers, std::vector<std::string>(moved_offers.size(), now), moved_price);
        }
    }
    if (!plan.withdrawn.empty())
        db->run("UPDATE offers SET withdrawn = 1, changed_in = $2 WHERE bh = ANY($1::bigint[])",
                {pg_array(plan.withdrawn), version});
    tx.commit();
    return outcome;
}

void PgStore::add_feedback(const std::string& contact, const std::string& message)
{
    auto db = pool_.acquire();
    db->run("INSERT INTO feedback(contact, message, received) VALUES($1, $2, $3)", {contact, message, now_text()});
}

std::int64_t PgStore::feedback_count()
{
    return count("SELECT count(*) FROM feedback");
}

} // namespace hh::service
