#include "service/sqlite_store.h"

#include "service/catalogue.h"
#include "service/instant.h"
#include "service/password_hash.h"
#include "service/price.h"
#include "service/price_history.h"
#include "service/schema.h"
#include "service/time_upgrade.h"

namespace hh::service {
namespace {

constexpr const char* kOfferColumns = "o.bh, o.cph, o.name, o.keyword, o.merchant, o.cxsj, o.hdxx, o.price_cents, o.popularity, "
    "o.availability, o.link, o.gtin, o.brand, o.mpn, o.withdrawn";
constexpr int kOfferColumnCount = 15;

// Reads the nine offer columns starting at `first`.
Offer offer_from(const Statement& s, int first = 0)
{
    Offer o;
    o.offer_number = s.int_at(first);
    o.product_code = s.text_at(first + 1);
    o.name = s.text_at(first + 2);
    o.keyword = s.text_at(first + 3);
    o.merchant = s.text_at(first + 4);
    o.cxsj = s.text_at(first + 5);
    o.hdxx = s.text_at(first + 6);
    o.price_cents = s.int_at(first + 7);
    o.popularity = s.int_at(first + 8);
    o.availability = s.text_at(first + 9);
    o.link = s.text_at(first + 10);
    o.gtin = s.text_at(first + 11);
    o.brand = s.text_at(first + 12);
    o.mpn = s.text_at(first + 13);
    o.withdrawn = s.int_at(first + 14) != 0;
    return o;
}

// The store's file in the data folder, which is created when missing.
std::filesystem::path file_in(const std::filesystem::path& data_dir)
{
    std::filesystem::create_directories(data_dir);
    return data_dir / Store::kFileName;
}

} // namespace

SqliteStore::SqliteStore(const std::filesystem::path& data_dir, const Clock& clock, FirstCatalogue first)
    : Store(clock), pool_(file_in(data_dir))
{
    upgrade_schema(data_dir / kFileName);
    seed_when_empty(first);
}

namespace {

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
};

// Moves the catalogue version for the change the open transaction makes, and returns
// the number its offers are to remember.
std::int64_t next_version(Connection& db)
{
    db.exec("UPDATE catalogue_version SET n = n + 1 WHERE id = 1");
    Query version(db, "SELECT n FROM catalogue_version WHERE id = 1");
    version->step();
    return version->int_at(0);
}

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

} // namespace

void SqliteStore::upgrade_schema(const std::filesystem::path& file)
{
    std::lock_guard write(write_mutex_);
    auto db = pool_.acquire();
    // Under the write lock, so two processes opening a new or old file do not race,
    // and in one transaction, so an upgrade that fails leaves the file as it was.
    Transaction tx(*db);
    const int found = schema_version_of(*db);
    refuse_newer_schema(found, file.string());
    if (found == kSchemaVersion && has_table(*db, "schema_version"))
        return;
    for (const auto& step : kSchemaSteps)
        if (step.version > found)
            db->exec(step.sql);
    if (found > 0 && found < 3)
        local_times_to_instants(*db);
    db->exec("CREATE TABLE IF NOT EXISTS schema_version(id INTEGER PRIMARY KEY CHECK(id = 1), version INTEGER NOT NULL)");
    {
        Query set(*db, "INSERT OR REPLACE INTO schema_version(id, version) VALUES(1, ?1)");
        set->bind(1, std::int64_t(kSchemaVersion));
        set->run();
    }
    tx.commit();
}

void SqliteStore::seed_when_empty(FirstCatalogue first)
{
    std::lock_guard write(write_mutex_);
    auto db = pool_.acquire();
    // Two processes may start on a new folder at once; the write lock decides who seeds.
    Transaction tx(*db);
    std::int64_t offers = 0, prices = 0;
    {
        Query count(*db, "SELECT (SELECT count(*) FROM offers), (SELECT count(*) FROM price_history)");
        count->step();
        offers = count->int_at(0);
        prices = count->int_at(1);
    }
    if (offers == 0 && first == FirstCatalogue::BuiltIn) {
        Query insert(*db, "INSERT INTO offers(bh, cph, name, keyword, merchant, cxsj, hdxx, price_cents, popularity) "
                          "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        for (const Offer& o : build_catalogue()) {
            insert->bind(1, o.offer_number).bind(2, o.product_code).bind(3, o.name).bind(4, o.keyword).bind(5, o.merchant);
            insert->bind(6, o.cxsj).bind(7, o.hdxx).bind(8, o.price_cents).bind(9, o.popularity);
            insert->run();
            insert->reset();
        }
    }
    // A folder from before prices were kept gets the same made-up past, ending at
    // whatever each offer costs now.
    if (prices == 0) {
        const std::int64_t now = clock().now_s();
        Query all(*db, std::string("SELECT ") + kOfferColumns + " FROM offers o ORDER BY o.bh");
        Query insert(*db, "INSERT INTO price_history(bh, at, price_cents) VALUES(?1, ?2, ?3)");
        while (all->step()) {
            const Offer o = offer_from(*all);
            for (const auto& change : seeded_history(o)) {
                insert->bind(1, o.offer_number).bind(2, stored_time_text(local_day_minute(now, change.days_ago, change.minute_of_day)));
                insert->bind(3, change.price_cents);
                insert->run();
                insert->reset();
            }
        }
    }
    tx.commit();
}

std::string SqliteStore::now_text() const
{
    return stored_time_text(clock().now_s());
}

std::int64_t SqliteStore::count(const char* sql)
{
    auto db = pool_.acquire();
    Query s(*db, sql);
    s->step();
    return s->int_at(0);
}

void SqliteStore::set_name_source(std::function<std::string()> source)
{
    std::lock_guard lock(name_mutex_);
    name_source_ = std::move(source);
}

std::optional<std::string> SqliteStore::new_user(const std::string& address)
{
    std::function<std::string()> source;
    {
        std::lock_guard lock(name_mutex_);
        source = name_source_;
    }
    std::lock_guard write(write_mutex_);
    auto db = pool_.acquire();
    {
        Query expire(*db, "DELETE FROM accounts WHERE password IS NULL AND created < ?1");
        expire->bind(1, bind_cutoff_text());
        expire->run();
    }
    Query insert(*db, "INSERT OR IGNORE INTO accounts(user, password, created, handed_to) VALUES(?1, NULL, ?2, ?3)");
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const std::string name = source ? source() : random_account_name();
        insert->bind(1, name).bind(2, now_text()).bind(3, address);
        insert->run();
        if (db->changes() == 1)
            return name;
        insert->reset();
    }
    return std::nullopt;
}

bool SqliteStore::admit(const std::string& user, const std::string& password, const std::string& address)
{
    if (user.empty() || password.empty())
        return false;
    const std::string cutoff = bind_cutoff_text();
    auto db = pool_.acquire();
    std::optional<std::string> stored;
    bool bindable = false;
    {
        Query find(*db, "SELECT password, handed_to = ?2 AND created >= ?3 FROM accounts WHERE user = ?1");
        find->bind(1, user).bind(2, address).bind(3, cutoff);
        // Only the account page makes accounts: a name it never gave out is refused.
        if (!find->step())
            return false;
        if (!find->null_at(0))
            stored = find->text_at(0);
        else  // unbound: only its own client, in time, may bind it
            bindable = !find->null_at(1) && find->int_at(1) != 0;
    }
    if (stored) {
        if (!password_fits(user, *stored, password))
            return false;
        if (!is_password_hash(*stored))
            keep_hashed(*db, user, *stored, password);
        return true;
    }
    if (!bindable)
        return false;
    // The slow hash before the write lock, so other writers do not wait for it.
    const std::string hashed = stored_password(user, password);
    std::string winner;
    {
        // First use: the password binds, unless another request bound one first.
        std::lock_guard write(write_mutex_);
        {
            Query bind(*db, "UPDATE accounts SET password = ?2 "
                            "WHERE user = ?1 AND password IS NULL AND handed_to = ?3 AND created >= ?4");
            bind->bind(1, user).bind(2, hashed).bind(3, address).bind(4, cutoff);
            bind->run();
            if (db->changes() == 1)
                return true;
        }
        Query find(*db, "SELECT password FROM accounts WHERE user = ?1");
        find->bind(1, user);
        if (!find->step() || find->null_at(0))
            return false;
        winner = find->text_at(0);
    }
    return password_fits(user, winner, password);
}

void SqliteStore::keep_hashed(Connection& db, const std::string& user, const std::string& plain,
                              const std::string& password)
{
    const std::string hashed = stored_password(user, password);
    std::lock_guard write(write_mutex_);
    // Only the row as it was read: another process may have hashed it meanwhile.
    Query update(db, "UPDATE accounts SET password = ?3 WHERE user = ?1 AND password = ?2");
    update->bind(1, user).bind(2, plain).bind(3, hashed);
    update->run();
}

std::int64_t SqliteStore::account_count()
{
    return count("SELECT count(*) FROM accounts");
}

SearchContext SqliteStore::search_context(const std::string& user, const std::string& password,
                                          const std::string& address)
{
    SearchContext context;
    bool unbound = false;
    std::optional<std::string> stored;
    {
        auto db = pool_.acquire();
        Transaction tx(*db, Transaction::Kind::Read);
        {
            Query version(*db, "SELECT n FROM catalogue_version WHERE id = 1");
            version->step();
            context.catalogue_version = version->int_at(0);
        }
        if (!user.empty() && !password.empty()) {
            Query find(*db, "SELECT password FROM accounts WHERE user = ?1");
            find->bind(1, user);
            if (find->step()) {
                unbound = find->null_at(0);
                if (!unbound)
                    stored = find->text_at(0);
            }
        }
        if (stored) {
            Query s(*db, "SELECT bh FROM favourites WHERE user = ?1 ORDER BY bh");
            s->bind(1, user);
            while (s->step())
                context.favourites.push_back(s->int_at(0));
        }
        tx.commit();
    }
    // The password is checked once the read is over: the first check in a process is slow.
    if (stored) {
        context.admitted = password_fits(user, *stored, password);
        if (!context.admitted)
            context.favourites.clear();
        else if (!is_password_hash(*stored)) {
            auto db = pool_.acquire();
            keep_hashed(*db, user, *stored, password);
        }
    }
    // An account used for the first time: this password binds it, and it holds no
    // favourites yet, since adding one would have bound it.
    if (unbound)
        context.admitted = admit(user, password, address);
    return context;
}

std::int64_t SqliteStore::catalogue_version()
{
    return count("SELECT n FROM catalogue_version WHERE id = 1");
}

CatalogueState SqliteStore::catalogue()
{
    auto db = pool_.acquire();
    // One read, so the version belongs to the offers read with it.
    Transaction tx(*db, Transaction::Kind::Read);
    CatalogueState state;
    {
        Query version(*db, "SELECT n FROM catalogue_version WHERE id = 1");
        version->step();
        state.version = version->int_at(0);
    }
    {
        Query all(*db, std::string("SELECT ") + kOfferColumns + " FROM offers o ORDER BY o.bh");
        while (all->step())
            state.offers.push_back(offer_from(*all));
    }
    state.histories.resize(state.offers.size());
    {
        Query prices(*db, "SELECT bh, at, price_cents FROM price_history ORDER BY bh, at, id");
        size_t i = 0;
        while (prices->step()) {
            const std::int64_t offer_number = prices->int_at(0);
            while (i < state.offers.size() && state.offers[i].offer_number < offer_number)
                ++i;
            if (i < state.offers.size() && state.offers[i].offer_number == offer_number)
                state.histories[i].push_back({parse_stored_time(prices->text_at(1)).value_or(0), prices->int_at(2)});
        }
    }
    tx.commit();
    return state;
}

std::int64_t SqliteStore::changed_offers(std::int64_t since, const OfferVisitor& visit)
{
    auto db = pool_.acquire();
    // One read, so the version belongs to the offers read with it.
    Transaction tx(*db, Transaction::Kind::Read);
    std::int64_t version = 0;
    {
        Query read(*db, "SELECT n FROM catalogue_version WHERE id = 1");
        read->step();
        version = read->int_at(0);
    }
    const bool all = since < 0;
    Query offers(*db, std::string("SELECT ") + kOfferColumns + " FROM offers o" +
                          (all ? "" : " WHERE o.changed_in > ?1") + " ORDER BY o.bh");
    Query prices(*db, std::string("SELECT bh, at, price_cents FROM price_history") +
                          (all ? "" : " WHERE bh IN (SELECT bh FROM offers WHERE changed_in > ?1)") +
                          " ORDER BY bh, at, id");
    if (!all) {
        offers->bind(1, since);
        prices->bind(1, since);
    }
    // Both in offer number order: each offer takes the prices of its number as they pass.
    bool price_ready = prices->step();
    std::vector<PricePoint> history;
    while (offers->step()) {
        const Offer offer = offer_from(*offers);
        history.clear();
        while (price_ready && prices->int_at(0) < offer.offer_number)
            price_ready = prices->step();
        while (price_ready && prices->int_at(0) == offer.offer_number) {
            history.push_back({parse_stored_time(prices->text_at(1)).value_or(0), prices->int_at(2)});
            price_ready = prices->step();
        }
        visit(offer, history);
    }
    tx.commit();
    return version;
}

std::optional<Offer> SqliteStore::offer_by_number(std::int64_t offer_number)
{
    auto db = pool_.acquire();
    Query s(*db, std::string("SELECT ") + kOfferColumns + " FROM offers o WHERE o.bh = ?1");
    s->bind(1, offer_number);
    if (!s->step())
        return std::nullopt;
    return offer_from(*s);
}

std::optional<Offer> SqliteStore::offer_by_product_code(const std::string& product_code)
{
    auto db = pool_.acquire();
    Query s(*db, std::string("SELECT ") + kOfferColumns + " FROM offers o WHERE o.cph = ?1");
    s->bind(1, product_code);
    if (!s->step())
        return std::nullopt;
    return offer_from(*s);
}

std::int64_t SqliteStore::offer_count()
{
    return count("SELECT count(*) FROM offers");
}

std::vector<Favourite> SqliteStore::favourites(const std::string& user, bool changed_only)
{
    auto db = pool_.acquire();
    // Since it was stored: the stored price, every later one, and the current one.
    Query s(*db, std::string("SELECT f.ufid, f.user, f.stored_at, f.stored_price_cents, ") + kOfferColumns +
                     ", min(f.stored_price_cents, o.price_cents, ifnull((SELECT min(h.price_cents) FROM price_history h "
                     "WHERE h.bh = f.bh AND h.at >= f.stored_at), o.price_cents))"
                     ", max(f.stored_price_cents, o.price_cents, ifnull((SELECT max(h.price_cents) FROM price_history h "
                     "WHERE h.bh = f.bh AND h.at >= f.stored_at), o.price_cents))"
                     " FROM favourites f JOIN offers o ON o.bh = f.bh WHERE f.user = ?1" +
                     (changed_only ? " AND o.price_cents <> f.stored_price_cents" : "") +
                     " ORDER BY f.stored_at, f.ufid");
    s->bind(1, user);
    std::vector<Favourite> list;
    while (s->step()) {
        Favourite f;
        f.favourite_id = s->int_at(0);
        f.user = s->text_at(1);
        f.stored_at_s = parse_stored_time(s->text_at(2)).value_or(0);
        f.stored_price_cents = s->int_at(3);
        f.offer = offer_from(*s, 4);
        f.low_since_stored_cents = s->int_at(4 + kOfferColumnCount);
        f.high_since_stored_cents = s->int_at(5 + kOfferColumnCount);
        list.push_back(std::move(f));
    }
    return list;
}

AddResult SqliteStore::add_favourite(const std::string& user, std::int64_t offer_number)
{
    std::lock_guard write(write_mutex_);
    auto db = pool_.acquire();
    Transaction tx(*db);
    std::int64_t price = 0;
    {
        Query find(*db, "SELECT price_cents FROM offers WHERE bh = ?1");
        find->bind(1, offer_number);
        if (!find->step())
            return AddResult::UnknownOffer;
        price = find->int_at(0);
    }
    Query insert(*db, "INSERT OR IGNORE INTO favourites(user, bh, stored_price_cents, stored_at) VALUES(?1, ?2, ?3, ?4)");
    insert->bind(1, user).bind(2, offer_number).bind(3, price).bind(4, now_text());
    insert->run();
    const bool added = db->changes() == 1;
    tx.commit();
    return added ? AddResult::Added : AddResult::AlreadyThere;
}

bool SqliteStore::delete_favourite(const std::string& user, std::int64_t favourite_id)
{
    std::lock_guard write(write_mutex_);
    auto db = pool_.acquire();
    Query s(*db, "DELETE FROM favourites WHERE ufid = ?1 AND user = ?2");
    s->bind(1, favourite_id).bind(2, user);
    s->run();
    return db->changes() == 1;
}

std::vector<PricePoint> SqliteStore::price_history(std::int64_t offer_number)
{
    auto db = pool_.acquire();
    Query s(*db, "SELECT at, price_cents FROM price_history WHERE bh = ?1 ORDER BY at, id");
    s->bind(1, offer_number);
    std::vector<PricePoint> points;
    while (s->step())
        points.push_back({parse_stored_time(s->text_at(0)).value_or(0), s->int_at(1)});
    return points;
}

bool SqliteStore::set_price(const std::string& product_code, std::int64_t cents)
{
    std::lock_guard write(write_mutex_);
    auto db = pool_.acquire();
    Transaction tx(*db);
    std::int64_t offer_number = 0, old_price = 0;
    {
        Query find(*db, "SELECT bh, price_cents FROM offers WHERE cph = ?1");
        find->bind(1, product_code);
        if (!find->step())
            return false;
        offer_number = find->int_at(0);
        old_price = find->int_at(1);
    }
    // Setting the price it has is no change, and no new entry in its history.
    if (old_price != cents) {
        PriceRecorder recorder(*db, next_version(*db), now_text());
        recorder.record(offer_number, cents);
    }
    tx.commit();
    return true;
}

SqliteStore::PriceRecorder::PriceRecorder(Connection& db, std::int64_t version, std::string at)
    : version_(version), at_(std::move(at)),
      update_(db, "UPDATE offers SET price_cents = ?2, changed_in = ?3 WHERE bh = ?1"),
      history_(db, "INSERT INTO price_history(bh, at, price_cents) VALUES(?1, ?2, ?3)")
{
}

void SqliteStore::PriceRecorder::record(std::int64_t offer_number, std::int64_t cents)
{
    update_->bind(1, offer_number).bind(2, cents).bind(3, version_);
    update_->run();
    update_->reset();
    history_->bind(1, offer_number).bind(2, at_).bind(3, cents);
    history_->run();
    history_->reset();
}

int SqliteStore::reprice(double share, std::uint64_t seed)
{
    Repricer mover(share, seed);
    std::lock_guard write(write_mutex_);
    auto db = pool_.acquire();
    Transaction tx(*db);
    std::vector<std::pair<std::int64_t, std::int64_t>> moves;
    {
        Query all(*db, "SELECT bh, price_cents FROM offers ORDER BY bh");
        while (all->step())
            if (const auto cents = mover.next(all->int_at(1)))
                moves.emplace_back(all->int_at(0), *cents);
    }
    if (!moves.empty()) {
        PriceRecorder recorder(*db, next_version(*db), now_text());
        for (const auto& [offer_number, cents] : moves)
            recorder.record(offer_number, cents);
    }
    tx.commit();
    return int(moves.size());
}

ImportOutcome SqliteStore::import_feed(const std::string& merchant, const std::vector<FeedItem>& items,
                                       const ImportOptions& options)
{
    std::lock_guard write(write_mutex_);
    auto db = pool_.acquire();
    Transaction tx(*db);
    std::vector<HeldFeedOffer> held;
    {
        Query s(*db, "SELECT bh, feed_id, price_cents, withdrawn, name, link, image_link, availability, brand, gtin, mpn "
                     "FROM offers WHERE merchant = ?1 AND feed_id IS NOT NULL");
        s->bind(1, merchant);
        while (s->step())
            held.push_back({s->int_at(0), s->text_at(1), s->int_at(2), s->int_at(3) != 0, s->text_at(4), s->text_at(5),
                            s->text_at(6), s->text_at(7), s->text_at(8), s->text_at(9), s->text_at(10)});
    }
    const ImportPlan plan = plan_import(held, items, options);
    ImportOutcome outcome = plan.outcome;
    const std::string now = now_text();
    // The whole import is one change of the catalogue, whatever it holds.
    const std::int64_t version = next_version(*db);
    PriceRecorder recorder(*db, version, now);
    std::int64_t next = 0;
    {
        Query s(*db, "SELECT ifnull(max(bh), 100000) + 1 FROM offers");
        s->step();
        next = s->int_at(0);
    }
    {
        Query insert(*db, "INSERT INTO offers(bh, cph, name, keyword, merchant, cxsj, hdxx, price_cents, popularity, "
                          "feed_id, availability, link, image_link, brand, gtin, mpn, withdrawn, changed_in) "
                          "VALUES(?1, ?2, ?3, ?4, ?5, '', '', ?6, 0, ?7, ?8, ?9, ?10, ?11, ?12, ?13, 0, ?14)");
        Query history(*db, "INSERT INTO price_history(bh, at, price_cents) VALUES(?1, ?2, ?3)");
        for (const FeedItem* item : plan.added) {
            const std::int64_t offer_number = next++;
            insert->bind(1, offer_number).bind(2, feed_product_code(offer_number)).bind(3, item->title).bind(4, keyword_in(item->title));
            insert->bind(5, merchant).bind(6, item->price_cents).bind(7, item->id).bind(8, item->availability);
            insert->bind(9, item->link).bind(10, item->image_link).bind(11, item->brand).bind(12, item->gtin);
            insert->bind(13, item->mpn).bind(14, version);
            insert->run();
            insert->reset();
            if (!item->image_link.empty())
                outcome.pictures.push_back({feed_product_code(offer_number), item->image_link});
            history->bind(1, offer_number).bind(2, now).bind(3, item->price_cents);
            history->run();
            history->reset();
        }
    }
    {
        Query update(*db, "UPDATE offers SET name = ?2, keyword = ?3, availability = ?4, link = ?5, image_link = ?6, "
                          "brand = ?7, gtin = ?8, mpn = ?9, withdrawn = 0, changed_in = ?10 WHERE bh = ?1");
        for (const auto& change : plan.changed) {
            const FeedItem& item = *change.item;
            update->bind(1, change.offer_number).bind(2, item.title).bind(3, keyword_in(item.title));
            update->bind(4, item.availability).bind(5, item.link).bind(6, item.image_link).bind(7, item.brand);
            update->bind(8, item.gtin).bind(9, item.mpn).bind(10, version);
            update->run();
            update->reset();
            if (change.price_changed)
                recorder.record(change.offer_number, item.price_cents);
        }
    }
    {
        Query withdraw(*db, "UPDATE offers SET withdrawn = 1, changed_in = ?2 WHERE bh = ?1");
        for (const std::int64_t offer_number : plan.withdrawn) {
            withdraw->bind(1, offer_number).bind(2, version);
            withdraw->run();
            withdraw->reset();
        }
    }
    tx.commit();
    return outcome;
}

void SqliteStore::add_feedback(const std::string& contact, const std::string& message)
{
    std::lock_guard write(write_mutex_);
    auto db = pool_.acquire();
    Query s(*db, "INSERT INTO feedback(contact, message, received) VALUES(?1, ?2, ?3)");
    s->bind(1, contact).bind(2, message).bind(3, now_text());
    s->run();
}

std::int64_t SqliteStore::feedback_count()
{
    return count("SELECT count(*) FROM feedback");
}

} // namespace hh::service
