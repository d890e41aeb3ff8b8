// The store itself, once on each kind: its schema versions, and what two stores on
// the same data (as two service processes have) see of each other's accounts,
// favourites and prices.
#include "pinned_zone.h"
#include "store_site.h"

#include "service/catalogue.h"
#include "service/cli.h"
#include "service/instant.h"
#include "service/pg_db.h"
#include "service/schema.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace hh::service {
namespace {

using test::StoreKind;
using test::StoreSite;

// The address of the client the account page hands names to in these tests.
constexpr const char* kHere = "192.0.2.10";

// The tables of the first release, with an account holding one favourite: SQLite
// files of that release kept no schema version, PostgreSQL databases kept version 1.
const char* first_release(StoreKind kind)
{
    // The two scripts differ where the engines do. SQLite numbers rows by INTEGER PRIMARY KEY
    // AUTOINCREMENT; PostgreSQL quotes "user" and uses identity columns. Only the PostgreSQL
    // script makes a schema_version table.
    if (kind == StoreKind::Sqlite)
        return R"(
CREATE TABLE offers(bh INTEGER PRIMARY KEY, cph TEXT NOT NULL UNIQUE, name TEXT NOT NULL, keyword TEXT NOT NULL,
  merchant TEXT NOT NULL, cxsj TEXT NOT NULL, hdxx TEXT NOT NULL,
  price_cents INTEGER NOT NULL CHECK(price_cents > 0), popularity INTEGER NOT NULL);
CREATE TABLE accounts(user TEXT PRIMARY KEY, password TEXT, created TEXT NOT NULL);
CREATE TABLE favourites(ufid INTEGER PRIMARY KEY AUTOINCREMENT, user TEXT NOT NULL,
  bh INTEGER NOT NULL REFERENCES offers(bh), stored_price_cents INTEGER NOT NULL, stored_at TEXT NOT NULL,
  UNIQUE(user, bh));
CREATE TABLE feedback(id INTEGER PRIMARY KEY, contact TEXT NOT NULL, message TEXT NOT NULL, received TEXT NOT NULL);
CREATE TABLE catalogue_version(id INTEGER PRIMARY KEY CHECK(id = 1), n INTEGER NOT NULL);
INSERT INTO catalogue_version(id, n) VALUES(1, 0);
INSERT INTO offers VALUES(100001, 'TB000001', 'old ipod', 'ipod', '淘宝', '', '', 12345, 7);
INSERT INTO accounts VALUES('hh00000001', 'pw', '2013-05-01 10:00:00');
INSERT INTO favourites(user, bh, stored_price_cents, stored_at) VALUES('hh00000001', 100001, 20000, '2013-05-02 10:00:00');
)";
    return R"(
CREATE TABLE offers(bh bigint PRIMARY KEY, cph text NOT NULL UNIQUE, name text NOT NULL, keyword text NOT NULL,
  merchant text NOT NULL, cxsj text NOT NULL, hdxx text NOT NULL,
  price_cents bigint NOT NULL CHECK(price_cents > 0), popularity bigint NOT NULL);
CREATE TABLE accounts("user" text PRIMARY KEY, password text, created text NOT NULL);
CREATE TABLE favourites(ufid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "user" text NOT NULL,
  bh bigint NOT NULL REFERENCES offers(bh), stored_price_cents bigint NOT NULL, stored_at text NOT NULL,
  UNIQUE("user", bh));
CREATE TABLE feedback(id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, contact text NOT NULL,
  message text NOT NULL, received text NOT NULL);
CREATE TABLE catalogue_version(id integer PRIMARY KEY CHECK(id = 1), n bigint NOT NULL);
INSERT INTO catalogue_version(id, n) VALUES(1, 0);
CREATE TABLE schema_version(id integer PRIMARY KEY CHECK(id = 1), version integer NOT NULL);
INSERT INTO schema_version VALUES(1, 1);
INSERT INTO offers VALUES(100001, 'TB000001', 'old ipod', 'ipod', '淘宝', '', '', 12345, 7);
INSERT INTO accounts VALUES('hh00000001', 'pw', '2013-05-01 10:00:00');
INSERT INTO favourites("user", bh, stored_price_cents, stored_at) VALUES('hh00000001', 100001, 20000, '2013-05-02 10:00:00');
)";
}

// The second release: first_release's data with a price history, all kept as local
// text; written in America/New_York around the spring change.
std::string second_release(StoreKind kind)
{
    // Built on first_release so its account and favourite are there, with the history table and an
    // index under the name the current schema also gives it.
    std::string sql = first_release(kind);
    if (kind == StoreKind::Sqlite)
        sql += R"(
CREATE TABLE price_history(id INTEGER PRIMARY KEY, bh INTEGER NOT NULL REFERENCES offers(bh), at TEXT NOT NULL,
  price_cents INTEGER NOT NULL CHECK(price_cents > 0));
CREATE INDEX price_history_by_offer ON price_history(bh, at);
)";
    else
        sql += R"(
CREATE TABLE price_history(id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, bh bigint NOT NULL REFERENCES offers(bh),
  at text NOT NULL, price_cents bigint NOT NULL CHECK(price_cents > 0));
CREATE INDEX price_history_by_offer ON price_history(bh, at);
UPDATE schema_version SET version = 2;
)";
    // The history times fall around the night the clocks go forward. The 02:30 row lies in the
    // hour that night skips, and the feedback row lies just before the change.
    sql += R"(
INSERT INTO price_history(bh, at, price_cents) VALUES(100001, '2026-03-07 10:00:00', 20000);
INSERT INTO price_history(bh, at, price_cents) VALUES(100001, '2026-03-08 02:30:00', 13000);
INSERT INTO price_history(bh, at, price_cents) VALUES(100001, '2026-03-08 03:10:00', 12345);
INSERT INTO feedback(contact, message, received) VALUES('x', 'y', '2026-03-08 01:00:00');
)";
    return sql;
}

// In PostgreSQL only tables in current_schema() count, and the site's search path makes that its
// own schema, so other sites' tables are never counted. The result is 1 when the table is there
// and 0 when it is not.
std::string tables_named(StoreKind kind, const std::string& name)
{
    if (kind == StoreKind::Sqlite)
        return "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" + name + "'";
    return "SELECT count(*) FROM pg_tables WHERE schemaname = current_schema() AND tablename = '" + name + "'";
}

// As tables_named, for indexes.
std::string indexes_named(StoreKind kind, const std::string& name)
{
    if (kind == StoreKind::Sqlite)
        return "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = '" + name + "'";
    return "SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname = '" + name + "'";
}

// Names counted up from one start, so stores given the same start propose the same
// names in the same order: the worst case for two processes making accounts.
std::function<std::string()> counting_names()
{
    // The counter sits in a shared_ptr so every copy of the returned function advances one count.
    // It is atomic because several threads of a store draw names at once. Each call of
    // counting_names starts again at hh10000000.
    auto next = std::make_shared<std::atomic_int>(0);
    return [next] { return "hh" + std::to_string(10000000 + (*next)++); };
}

class StoreTest : public ::testing::TestWithParam<StoreKind> {
protected:
    // Each case gets a fresh site, so it starts on empty data of the parameter's kind.
    void SetUp() override { site_ = std::make_unique<StoreSite>(GetParam()); }

    // The site's options are appended after the caller's arguments, so the command works on this
    // test's data. Standard output is dropped, and standard error is handed back only when asked
    // for.
    int command(std::vector<std::string> args, std::string* error = nullptr)
    {
        for (const auto& option : site_->options())
            args.push_back(option);
        std::ostringstream out, err;
        const int code = run_command_line(args, out, err);
        if (error)
            *error = err.str();
        return code;
    }

    std::unique_ptr<StoreSite> site_;
};

TEST_P(StoreTest, ANewStoreHasTheCurrentSchema)
{
    // Opening an empty site builds the current schema and seeds the whole catalogue, with a
    // history of at least two points for offer 100001.
    const auto store = site_->open();
    EXPECT_EQ(site_->number("SELECT version FROM schema_version"), kSchemaVersion);
    EXPECT_EQ(store->offer_count(), std::int64_t(build_catalogue().size()));
    EXPECT_GE(store->price_history(100001).size(), 2u);
    // Opening it again changes nothing.
    const auto version = store->catalogue_version();
    // A second open must not seed again: it sees the same catalogue version and the same history
    // length as the first store.
    EXPECT_EQ(site_->open()->catalogue_version(), version);
    EXPECT_EQ(store->price_history(100001).size(), site_->open()->price_history(100001).size());
}

std::string references_from(StoreKind kind, const std::string& table)
{
    if (kind == StoreKind::Sqlite)
        return "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" + table +
               "' AND sql LIKE '%REFERENCES%'";
    return "SELECT count(*) FROM pg_constraint WHERE conrelid = '" + table + "'::regclass AND contype = 'f'";
}

// What no statement needs and every imported offer paid for: an index of offers by GTIN,
// the history's reference to its offer. Gone from a new store and from one the release
// before them left, whose data stays.
TEST_P(StoreTest, WhatAnImportPaidForAndNoStatementNeedsIsDropped)
{
    // Counts taken on a new store, to show later that the upgrade keeps every row.
    const std::int64_t offers = site_->open()->offer_count();
    const std::int64_t prices = site_->number("SELECT count(*) FROM price_history");
    // The state the schema wants: no GTIN index and no foreign key from the history, but the
    // history's own index in place.
    const auto dropped = [&] {
        EXPECT_EQ(site_->number(indexes_named(GetParam(), "offers_by_gtin")), 0);
        EXPECT_EQ(site_->number(references_from(GetParam(), "price_history")), 0);
        EXPECT_EQ(site_->number(indexes_named(GetParam(), "price_history_by_offer")), 1);
    };
    dropped();
    // SQLite cannot add a foreign key to an existing table. So the history is rebuilt with one,
    // its rows are copied over, and its index is made again.
    if (GetParam() == StoreKind::Sqlite)
        site_->exec("CREATE TABLE h6(id INTEGER PRIMARY KEY, bh INTEGER NOT NULL REFERENCES offers(bh), at TEXT NOT NULL, "
                    "price_cents INTEGER NOT NULL CHECK(price_cents > 0)); INSERT INTO h6 SELECT * FROM price_history; "
                    "DROP TABLE price_history; ALTER TABLE h6 RENAME TO price_history; "
                    "CREATE INDEX price_history_by_offer ON price_history(bh, at);");
    else
        site_->exec("ALTER TABLE price_history ADD CONSTRAINT price_history_bh_fkey FOREIGN KEY (bh) REFERENCES offers(bh)");
    // Puts back what the older release left and marks the schema older, so the next open runs the
    // upgrade that drops them.
    site_->exec("CREATE INDEX offers_by_gtin ON offers(gtin); UPDATE schema_version SET version = 6");
    // Confirms the setup took before the open is tested.
    ASSERT_EQ(site_->number(references_from(GetParam(), "price_history")), 1);
    // Opening runs the upgrade. Afterwards the dropped state holds again, the version is current,
    // and no offer or history row is lost.
    const auto store = site_->open();
    dropped();
    EXPECT_EQ(site_->number("SELECT version FROM schema_version"), kSchemaVersion);
    EXPECT_EQ(store->offer_count(), offers);
    EXPECT_EQ(site_->number("SELECT count(*) FROM price_history"), prices);
    EXPECT_GE(store->price_history(100001).size(), 2u);
}

TEST_P(StoreTest, AnOlderSchemaIsUpgradedKeepingItsData)
{
    // The first release's tables are seeded on empty data, so the open below upgrades rather than
    // creates.
    site_->exec(first_release(GetParam()));
    const auto store = site_->open();
    EXPECT_EQ(site_->number("SELECT version FROM schema_version"), kSchemaVersion);
    // The old catalogue stays; its offers get a past ending at their price.
    EXPECT_EQ(store->offer_count(), 1);
    const auto history = store->price_history(100001);
    // The old data had no history, so these points come from the upgrade.
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history.back().price_cents, 12345);
    // The account and its clear-text password from the first release still admit, and a wrong
    // password still fails.
    EXPECT_TRUE(store->admit("hh00000001", "pw", kHere));
    EXPECT_FALSE(store->admit("hh00000001", "other", kHere));
    const auto favourites = store->favourites("hh00000001", true);
    ASSERT_EQ(favourites.size(), 1u);
    // The favourite keeps the price it was stored at, 20000, while its offer shows the current
    // 12345.
    EXPECT_EQ(favourites[0].stored_price_cents, 20000);
    EXPECT_EQ(favourites[0].offer.price_cents, 12345);
}

// Passwords an earlier release kept in the clear stay as they were until their owner
// next gives one, which then replaces it by its hash: no account is locked out, and a
// wrong password changes nothing.
TEST_P(StoreTest, APasswordKeptInTheClearIsHashedAtItsOwnersNextUse)
{
    site_->exec(first_release(GetParam()));
    // A second clear-text account, used through search_context where the first goes through admit.
    site_->exec("INSERT INTO accounts(\"user\", password, created) VALUES('hh00000002', 'pw2', '2013-05-01T10:00:00Z')");
    const auto store = site_->open();
    // clear counts rows still holding that exact password text. hashed counts rows whose password
    // carries the pbkdf2 prefix.
    const auto clear = [&](const char* user, const char* password) {
        return site_->number(std::string("SELECT count(*) FROM accounts WHERE \"user\" = '") + user +
                             "' AND password = '" + password + "'");
    };
    const auto hashed = [&](const char* user) {
        return site_->number(std::string("SELECT count(*) FROM accounts WHERE \"user\" = '") + user +
                             "' AND password LIKE 'pbkdf2-sha256$100000$%'");
    };
    EXPECT_EQ(clear("hh00000001", "pw"), 1) << "the upgrade itself leaves passwords alone";

    // Wrong passwords through either path fail, and both clear texts stay in place.
    EXPECT_FALSE(store->admit("hh00000001", "other", kHere));
    EXPECT_FALSE(store->search_context("hh00000002", "other", kHere).admitted);
    EXPECT_EQ(clear("hh00000001", "pw"), 1);
    EXPECT_EQ(clear("hh00000002", "pw2"), 1);

    // Right passwords replace both clear texts with hashes: one through admit from an address
    // other than kHere, the other through a search.
    EXPECT_TRUE(store->admit("hh00000001", "pw", "203.0.113.9"));
    const auto context = store->search_context("hh00000002", "pw2", kHere);
    EXPECT_TRUE(context.admitted);
    EXPECT_EQ(clear("hh00000001", "pw"), 0);
    EXPECT_EQ(clear("hh00000002", "pw2"), 0);
    EXPECT_EQ(hashed("hh00000001"), 1);
    EXPECT_EQ(hashed("hh00000002"), 1);

    // A store that has not seen the passwords yet checks them against the hashes.
    const auto other = site_->open();
    // The second store admits only the first account's own password, not the other account's.
    EXPECT_TRUE(other->admit("hh00000001", "pw", kHere));
    EXPECT_FALSE(other->admit("hh00000001", "pw2", kHere));
    // Favourites come with the right password and stay empty with a wrong one.
    EXPECT_EQ(other->search_context("hh00000001", "pw", kHere).favourites, std::vector<std::int64_t>{100001});
    EXPECT_TRUE(other->search_context("hh00000001", "wrong", kHere).favourites.empty());
    EXPECT_TRUE(other->search_context("hh00000002", "pw2", kHere).admitted);
}

TEST_P(StoreTest, ABoundPasswordIsKeptOnlyAsASaltedHash)
{
    const auto store = site_->open();
    // Two unbound names from one client. Each is bound by its first password, one through admit
    // and the other through a search, both with the same text.
    const auto first = store->new_user(kHere), second = store->new_user(kHere);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(store->admit(*first, "same", kHere));
    ASSERT_TRUE(store->search_context(*second, "same", kHere).admitted);
    // No row holds the password text, and both rows carry the hash prefix.
    EXPECT_EQ(site_->number("SELECT count(*) FROM accounts WHERE password LIKE '%same%'"), 0);
    EXPECT_EQ(site_->number("SELECT count(*) FROM accounts WHERE password LIKE 'pbkdf2-sha256$100000$%'"), 2);
    EXPECT_EQ(site_->number("SELECT count(DISTINCT password) FROM accounts"), 2) << "each has a salt of its own";
    // A second store on the same data checks against the stored hashes. Because "Same" is refused,
    // the comparison keeps letter case.
    const auto other = site_->open();
    EXPECT_TRUE(other->admit(*first, "same", kHere));
    EXPECT_FALSE(other->admit(*second, "Same", kHere));
    EXPECT_TRUE(other->admit(*second, "same", kHere));
}

TEST_P(StoreTest, LocalTimesOfAnEarlierReleaseBecomeInstantsInTheirOrder)
{
    // With the zone pinned, local texts read as New York time. So 10:00 in standard time becomes
    // 15:00Z, five hours on.
    const test::PinnedZone zone("America/New_York");
    site_->exec(second_release(GetParam()));
    const auto store = site_->open();
    EXPECT_EQ(site_->number("SELECT version FROM schema_version"), kSchemaVersion);
    const auto history = store->price_history(100001);
    // Three rows went in, so the upgrade neither drops nor adds points.
    ASSERT_EQ(history.size(), 3u) << "the past it had is kept, none made up";
    EXPECT_EQ(stored_time_text(history[0].at_s), "2026-03-07T15:00:00Z");
    // 02:30 never happened that day; it keeps its place before 03:10.
    EXPECT_EQ(stored_time_text(history[1].at_s), "2026-03-08T07:30:00Z");
    // 03:10 daylight time alone would be 07:10Z, which comes before the 02:30 row's 07:30Z. It is
    // given 07:30Z as well, so the rows keep their order.
    EXPECT_EQ(stored_time_text(history[2].at_s), "2026-03-08T07:30:00Z");
    EXPECT_EQ(history[1].price_cents, 13000);
    EXPECT_EQ(history[2].price_cents, 12345);
    // The favourite's stored time reads back as the local text it was written as.
    const auto favourites = store->favourites("hh00000001", false);
    ASSERT_EQ(favourites.size(), 1u);
    EXPECT_EQ(local_time_text(favourites[0].stored_at_s), "2013-05-02 10:00:00");
    // Feedback at 01:00 standard time becomes 06:00Z, and the account's 10:00 daylight time
    // becomes 14:00Z.
    EXPECT_EQ(site_->number("SELECT count(*) FROM feedback WHERE received = '2026-03-08T06:00:00Z'"), 1);
    EXPECT_EQ(site_->number("SELECT count(*) FROM accounts WHERE created = '2013-05-01T14:00:00Z'"), 1);
    // Opened again, nothing moves twice.
    EXPECT_EQ(site_->open()->price_history(100001)[0].at_s, history[0].at_s);
}

TEST_P(StoreTest, TimesAreInstantsAcrossDaylightSavingChanges)
{
    const test::PinnedZone zone("America/New_York");
    {
        // Autumn: 05:50Z is 01:50 daylight time, 06:10Z is 01:10 standard time.
        FixedClock clock(*parse_stored_time("2026-11-01T05:50:00Z") * 1000);
        // The store takes its times from the FixedClock, so each set_price below is stamped with
        // the instant the clock is set to.
        const auto store = site_->open(clock);
        const Offer offer = *store->offer_by_number(100001);
        ASSERT_TRUE(store->set_price(offer.product_code, 10000));
        // This is twenty minutes later in UTC, but the local clock reads forty minutes earlier.
        // The history still puts 9000 last, so its order follows instants rather than local text.
        clock.set_ms(*parse_stored_time("2026-11-01T06:10:00Z") * 1000);
        ASSERT_TRUE(store->set_price(offer.product_code, 9000));
        const auto history = store->price_history(100001);
        ASSERT_GE(history.size(), 3u);
        EXPECT_EQ(history.back().price_cents, 9000);
        EXPECT_EQ(local_time_text(history.back().at_s), "2026-11-01 01:10:00");
        EXPECT_EQ(history[history.size() - 2].price_cents, 10000);
        EXPECT_EQ(store->offer_by_number(100001)->price_cents, 9000);
    }
    // Each case pairs a now with the local day before it. A fresh site opened at that now seeds
    // its catalogue, and the newest point of any history must fall on that day.
    struct Seeding {
        const char* now;
        const char* yesterday;
    };
    for (const Seeding& seeding : {Seeding{"2026-11-03T04:30:00Z", "2026-11-01"},    // 11-02 23:30 EST
                                   Seeding{"2026-03-09T04:30:00Z", "2026-03-08"}}) {  // 03-09 00:30 EDT
        // A site of its own per case, so seeding runs on empty data with that clock.
        StoreSite fresh(GetParam());
        const FixedClock clock(*parse_stored_time(seeding.now) * 1000);
        const auto state = fresh.open(clock)->catalogue();
        std::string newest_day;
        for (const auto& history : state.histories) {
            for (size_t i = 1; i < history.size(); ++i)
                ASSERT_LT(history[i - 1].at_s, history[i].at_s) << seeding.now << ": two rows with one time";
            ASSERT_FALSE(history.empty());
            // Local dates as text compare in calendar order, so max keeps the latest day across
            // all histories.
            newest_day = std::max(newest_day, local_time_text(history.back().at_s).substr(0, 10));
        }
        EXPECT_EQ(newest_day, seeding.yesterday) << seeding.now;
    }
}

TEST_P(StoreTest, AFailedUpgradeLeavesTheOldSchemaAsItWas)
{
    site_->exec(first_release(GetParam()));
    // Something of the operator's holds a name the upgrade needs.
    site_->exec("CREATE TABLE price_history_by_offer(x integer)");
    // The open throws DbError because a table already holds the name of the index the upgrade
    // makes.
    EXPECT_THROW(site_->open(), DbError);
    // The upgrade's history table is absent, and the favourite is still there.
    EXPECT_EQ(site_->number(tables_named(GetParam(), "price_history")), 0) << "no half-made upgrade";
    EXPECT_EQ(site_->number("SELECT count(*) FROM favourites"), 1);
    // PostgreSQL data of the first release keeps version 1. SQLite data had no version table and
    // still has none.
    if (GetParam() == StoreKind::Postgres) {
        EXPECT_EQ(site_->number("SELECT version FROM schema_version"), 1);
    } else {
        EXPECT_EQ(site_->number(tables_named(GetParam(), "schema_version")), 0);
    }
    // Once the name is free again the upgrade goes through.
    site_->exec("DROP TABLE price_history_by_offer");
    // With the name free, a new open runs the whole upgrade and gives the old offer its history.
    EXPECT_GE(site_->open()->price_history(100001).size(), 2u);
}

TEST_P(StoreTest, ANewerSchemaIsRefusedAndLeftAlone)
{
    // Opened once at the current version to read a price, so the refused command below can be
    // shown to leave it untouched.
    const std::int64_t price = site_->open()->offer_by_number(100001)->price_cents;
    site_->exec("UPDATE schema_version SET version = " + std::to_string(kSchemaVersion + 1));
    try {
        // A version one past what this build knows must throw SchemaTooNew, and its message must
        // name that version.
        site_->open();
        ADD_FAILURE() << "opened a schema of a later release";
    } catch (const SchemaTooNew& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("schema version " + std::to_string(kSchemaVersion + 1)), std::string::npos) << message;
        EXPECT_NE(message.find("newer than this hhbj-service knows"), std::string::npos) << message;
    }
    std::string error;
    // The command line reports the same refusal and exits with 1. Neither the price nor the
    // version changes.
    EXPECT_EQ(command({"set-price", "TB000001", "1"}, &error), 1);
    EXPECT_NE(error.find("newer than this hhbj-service knows"), std::string::npos) << error;
    EXPECT_EQ(site_->number("SELECT price_cents FROM offers WHERE bh = 100001"), price);
    EXPECT_EQ(site_->number("SELECT version FROM schema_version"), kSchemaVersion + 1);
}

TEST_P(StoreTest, TwoStoresNeverHandOutTheSameName)
{
    // Both name sources count from the same start, so every name one store proposes the other
    // proposes too. Only the shared database keeps them apart.
    const auto first = site_->open(), second = site_->open();
    first->set_name_source(counting_names());
    second->set_name_source(counting_names());
    // Eight threads alternate between the stores, and each asks for six accounts: 48 names in all.
    constexpr int kThreadsPerStore = 4, kAccountsPerThread = 6;
    std::vector<std::vector<std::string>> names(2 * kThreadsPerStore);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2 * kThreadsPerStore; ++t) {
        threads.emplace_back([&, t] {
            Store& store = t % 2 ? *second : *first;
            for (int i = 0; i < kAccountsPerThread; ++i)
                if (const auto name = store.new_user(kHere))
                    names[size_t(t)].push_back(*name);
        });
    }
    for (auto& t : threads)
        t.join();
    std::set<std::string> distinct;
    size_t handed_out = 0;
    for (const auto& list : names) {
        handed_out += list.size();
        distinct.insert(list.begin(), list.end());
    }
    // Every request must succeed despite the collisions, every name must be distinct, and the
    // accounts table must hold exactly those 48.
    EXPECT_EQ(handed_out, size_t(2 * kThreadsPerStore * kAccountsPerThread));
    EXPECT_EQ(distinct.size(), handed_out);
    EXPECT_EQ(first->account_count(), std::int64_t(handed_out));
}

TEST_P(StoreTest, GivesUpWhenEveryCandidateNameIsTaken)
{
    const auto store = site_->open();
    // This source always proposes one name. The first call takes it; the second finds every
    // candidate taken and returns nullopt.
    store->set_name_source([] { return std::string("hh12345678"); });
    EXPECT_EQ(store->new_user(kHere), "hh12345678");
    EXPECT_EQ(store->new_user(kHere), std::nullopt);
    EXPECT_EQ(store->account_count(), 1);
}

TEST_P(StoreTest, OnlyOneFirstPasswordBindsAnAccount)
{
    // Eight threads over two stores race to bind one fresh name, each with its own password.
    const auto first = site_->open(), second = site_->open();
    const auto user = first->new_user(kHere);
    ASSERT_TRUE(user);
    std::vector<std::thread> threads;
    std::vector<int> admitted(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            Store& store = t % 2 ? *second : *first;
            admitted[size_t(t)] = store.admit(*user, "pw" + std::to_string(t), kHere);
        });
    for (auto& t : threads)
        t.join();
    int winners = 0;
    for (int t = 0; t < 8; ++t) {
        // Only the winning password is accepted by a later admit; each of the others stays
        // refused.
        winners += admitted[size_t(t)];
        EXPECT_EQ(first->admit(*user, "pw" + std::to_string(t), kHere), bool(admitted[size_t(t)])) << t;
    }
    EXPECT_EQ(winners, 1);
    // An empty password is refused even for an account that exists and is bound.
    EXPECT_FALSE(second->admit("hh99999999", "pw", kHere)) << "names the account page never gave out";
    EXPECT_FALSE(second->admit(*user, "", kHere));
}

// Who may bind a name fresh from the account page, and when: only the client it was
// handed to, within Store::kBindSeconds. A refused attempt leaves the name to that
// client, and a bound account is its owner's from anywhere.
TEST_P(StoreTest, OnlyTheClientANameWasHandedToBindsItInTime)
{
    constexpr const char* kOther = "198.51.100.7";
    constexpr std::int64_t kBind = Store::kBindSeconds;
    // Each attempt is made at its own offset from the moment the name was handed out. It comes
    // from one address and goes through one of the two paths that can bind.
    struct Attempt {
        const char* from;
        std::int64_t after_s;  // since the name was handed out
        const char* password;
        bool by_search;        // through a search page rather than the favourites
        bool admitted;
    };
    struct Case {
        const char* what;
        std::vector<Attempt> attempts;
    };
    const Case cases[] = {
        {"its own client at once", {{kHere, 0, "owner", false, true}, {kHere, 1, "owner", true, true}}},
        {"its own client at the window's last second", {{kHere, kBind, "owner", false, true}}},
        {"its own client through a search", {{kHere, 3, "owner", true, true}, {kHere, 4, "owner", false, true}}},
        {"its own client too late", {{kHere, kBind + 1, "owner", false, false}, {kHere, kBind + 2, "owner", true, false}}},
        {"another address first, then the owner",
         {{kOther, 1, "attacker", false, false}, {kOther, 2, "attacker", true, false}, {kHere, 3, "owner", false, true},
          {kOther, 4, "attacker", false, false}}},
        {"a bound account from another address, long after",
         {{kHere, 1, "owner", false, true}, {kOther, 40 * 86400, "owner", false, true},
          {kOther, 40 * 86400, "attacker", true, false}}},
        {"a wrong password does not bind, nor spoil the name",
         {{kHere, 1, "", false, false}, {kHere, 2, "owner", false, true}, {kHere, 3, "other", false, false}}},
    };
    // A fixed clock in milliseconds, set by hand so each offset lands exactly. An offset of kBind
    // still admits, and kBind + 1 does not.
    FixedClock clock(1'780'000'000'000);
    const auto store = site_->open(clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case hands out a new name at the clock's current time and measures its offsets from
        // there.
        const std::int64_t handed_at = clock.now_ms();
        const auto user = store->new_user(kHere);
        ASSERT_TRUE(user);
        for (const Attempt& a : c.attempts) {
            clock.set_ms(handed_at + a.after_s * 1000);
            const bool admitted = a.by_search ? store->search_context(*user, a.password, a.from).admitted
                                              : store->admit(*user, a.password, a.from);
            EXPECT_EQ(admitted, a.admitted) << a.from << " after " << a.after_s << " s with " << a.password;
        }
        // The clock moves a hundred days on, far past the window, before the next case hands out
        // its name.
        clock.set_ms(handed_at + 100LL * 86400 * 1000);
    }
}

TEST_P(StoreTest, AnUnboundNameExpiresWhenTheNextOneIsHandedOut)
{
    FixedClock clock(1'780'000'000'000);
    const auto store = site_->open(clock);
    // Two names handed out at the same moment; only kept is bound.
    const auto left = store->new_user(kHere), kept = store->new_user(kHere);
    ASSERT_TRUE(left && kept && store->admit(*kept, "pw", kHere));
    // One second short of the window the third name is handed out. The first name is still within
    // its window and stays, so there are three accounts.
    clock.advance_ms((Store::kBindSeconds - 1) * 1000);
    ASSERT_TRUE(store->new_user(kHere));
    EXPECT_EQ(store->account_count(), 3) << "nothing has expired yet";
    // Two seconds more puts the first name one second past its window, so handing out a fourth
    // removes it. That leaves kept, the third and the fourth: three accounts again.
    clock.advance_ms(2 * 1000);
    ASSERT_TRUE(store->new_user(kHere));
    EXPECT_EQ(store->account_count(), 3) << "the first name went, the bound one stays";
    EXPECT_FALSE(store->admit(*left, "pw", kHere));
    EXPECT_TRUE(store->admit(*kept, "pw", kHere));
}

TEST_P(StoreTest, FavouritesAndPricesAreSharedBetweenStores)
{
    const auto first = site_->open(), second = site_->open();
    const auto user = first->new_user(kHere);
    ASSERT_TRUE(user && first->admit(*user, "pw", kHere));
    // A bound account with no favourites yet reads as an empty list on the other store.
    EXPECT_EQ(second->search_context(*user, "pw", kHere).favourites, std::vector<std::int64_t>{});
    EXPECT_EQ(first->add_favourite(*user, 100007), AddResult::Added);
    // An add through one store is AlreadyThere on the other, and an offer number the catalogue
    // lacks gives UnknownOffer.
    EXPECT_EQ(second->add_favourite(*user, 100007), AddResult::AlreadyThere);
    EXPECT_EQ(second->add_favourite(*user, 999999), AddResult::UnknownOffer);
    const auto context = second->search_context(*user, "pw", kHere);
    EXPECT_TRUE(context.admitted);
    EXPECT_EQ(context.favourites, std::vector<std::int64_t>{100007});
    // A wrong password neither admits nor reveals the favourites.
    EXPECT_FALSE(second->search_context(*user, "wrong", kHere).admitted);
    EXPECT_TRUE(second->search_context(*user, "wrong", kHere).favourites.empty());

    // With false every favourite is listed. With true only those whose price moved since they were
    // stored are listed, and none has moved yet.
    const auto listed = second->favourites(*user, false);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(second->favourites(*user, true).empty());

    // A price set through one store (or the command line) is seen by the other at once.
    const auto version = second->catalogue_version();
    const Offer offer = *first->offer_by_number(100007);
    // Doubling the price is a change the other store must see in its catalogue version, its offer,
    // its history and its changed favourites.
    const std::int64_t dearer = offer.price_cents * 2;
    ASSERT_TRUE(first->set_price(offer.product_code, dearer));
    EXPECT_GT(second->catalogue_version(), version);
    EXPECT_EQ(second->offer_by_product_code(offer.product_code)->price_cents, dearer);
    EXPECT_EQ(second->price_history(100007).back().price_cents, dearer);
    const auto changed = second->favourites(*user, true);
    ASSERT_EQ(changed.size(), 1u);
    // The changed favourite carries the high and the low since it was stored: the doubled price
    // and the old one.
    EXPECT_EQ(changed[0].high_since_stored_cents, dearer);
    EXPECT_EQ(changed[0].low_since_stored_cents, offer.price_cents);
    // An unknown product code sets nothing and returns false.
    EXPECT_FALSE(first->set_price("XX000000", 100));

    // Deleting needs the favourite's owner. Once it is deleted, the other store's delete of the
    // same id finds nothing.
    EXPECT_FALSE(first->delete_favourite("hh99999999", listed[0].favourite_id)) << "someone else's";
    EXPECT_TRUE(first->delete_favourite(*user, listed[0].favourite_id));
    EXPECT_FALSE(second->delete_favourite(*user, listed[0].favourite_id));
    EXPECT_TRUE(second->favourites(*user, false).empty());
}

TEST_P(StoreTest, RepriceMovesTheSamePricesForTheSameSeed)
{
    const auto store = site_->open();
    const auto before = store->catalogue();
    // The count moved must lie between a fifth and a half of the catalogue.
    const int moved = store->reprice(0.3, 11);
    EXPECT_GT(moved, int(before.offers.size() / 5));
    EXPECT_LT(moved, int(before.offers.size() / 2));
    const auto after = store->catalogue();
    EXPECT_GT(after.version, before.version);
    int changed = 0;
    // The loop pairs offers by index, so both catalogues list them in one order. A moved offer
    // gains exactly one point ending at its new price; an unmoved one gains none.
    for (size_t i = 0; i < after.offers.size(); ++i) {
        const bool differs = after.offers[i].price_cents != before.offers[i].price_cents;
        changed += differs;
        EXPECT_EQ(after.histories[i].size(), before.histories[i].size() + (differs ? 1 : 0)) << after.offers[i].product_code;
        EXPECT_EQ(after.histories[i].back().price_cents, after.offers[i].price_cents) << after.offers[i].product_code;
    }
    EXPECT_EQ(changed, moved);

    // Another store on fresh data, moved with the same seed, ends at the same prices.
    StoreSite other_site(GetParam());
    // From the same seeded catalogue, the same share and seed must move the same count to the same
    // prices.
    const auto other = other_site.open();
    EXPECT_EQ(other->reprice(0.3, 11), moved);
    const auto again = other->catalogue();
    for (size_t i = 0; i < again.offers.size(); ++i)
        EXPECT_EQ(again.offers[i].price_cents, after.offers[i].price_cents) << again.offers[i].product_code;
}

// Ids run from id-0 upward, and prices rise by one cent from price_cents, so item i costs
// price_cents + i.
std::vector<FeedItem> feed_of(int count, std::int64_t price_cents)
{
    std::vector<FeedItem> items;
    for (int i = 0; i < count; ++i) {
        FeedItem item;
        item.id = "id-" + std::to_string(i);
        item.title = "imported thing " + std::to_string(i);
        item.link = "https://m.example/" + std::to_string(i);
        item.availability = "in_stock";
        item.price_cents = price_cents + i;
        items.push_back(std::move(item));
    }
    return items;
}

TEST_P(StoreTest, TwoProcessesImportingAtOnceApplyTheFeedOnce)
{
    // Two stores on the same data import the same 200 items at once.
    const auto first = site_->open(), second = site_->open();
    const std::int64_t before = first->offer_count();
    const auto items = feed_of(200, 1000);
    ImportOutcome outcomes[2];
    std::thread a([&] { outcomes[0] = first->import_feed("M", items, {}); });
    std::thread b([&] { outcomes[1] = second->import_feed("M", items, {}); });
    a.join();
    b.join();
    EXPECT_EQ(first->offer_count(), before + 200);
    // Added and unchanged each total 200 across both imports, so no item is added twice.
    EXPECT_EQ(outcomes[0].added + outcomes[1].added, 200);
    EXPECT_EQ(outcomes[0].unchanged + outcomes[1].unchanged, 200);
    // Both see it on their next read.
    EXPECT_EQ(second->offer_count(), before + 200);
    // With the catalogue numbered from 100001, new offers continue after its last, so item 0
    // becomes before + 100001 with one history point.
    const auto offer = second->offer_by_product_code(feed_product_code(before + 100001));
    ASSERT_TRUE(offer) << "new offers are numbered on from the catalogue's last";
    EXPECT_EQ(offer->name, "imported thing 0");
    EXPECT_EQ(second->price_history(offer->offer_number).size(), 1u);
}

TEST_P(StoreTest, AFeedThatWouldShrinkTooMuchChangesNothing)
{
    const auto store = site_->open();
    // Ten offers for merchant M, priced 500 to 509.
    ASSERT_EQ(store->import_feed("M", feed_of(10, 500), {}).added, 10);
    const auto version = store->catalogue_version();
    // A feed of four would withdraw six of the ten. It is refused and the catalogue version stays
    // as it was.
    EXPECT_THROW(store->import_feed("M", feed_of(4, 100), {}), FeedRefused);
    EXPECT_EQ(store->catalogue_version(), version);
    // After the ten, offer_count() - 9 + 100000 is before + 100001, the first of them, still at
    // 500.
    const auto unchanged = store->offer_by_product_code(feed_product_code(store->offer_count() - 9 + 100000));
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->price_cents, 500);
    // With allow_shrink the same feed goes through: four offers repriced to 100 to 103, and six
    // withdrawn.
    ImportOptions allowed;
    allowed.allow_shrink = true;
    const ImportOutcome done = store->import_feed("M", feed_of(4, 100), allowed);
    EXPECT_EQ(done.repriced, 4);
    EXPECT_EQ(done.withdrawn, 6);
    // Offered again, a withdrawn id comes back with its number.
    const ImportOutcome again = store->import_feed("M", feed_of(10, 100), {});
    // The six withdrawn ids return, and nothing counts as added.
    EXPECT_EQ(again.returned, 6);
    EXPECT_EQ(again.added, 0);
}

// An id the feed gave before is reported with its entry's number and skipped, whether its
// offer is new in this import or held from an earlier one; the first entry counts.
TEST_P(StoreTest, ARepeatedIdIsSkippedAndReported)
{
    const auto store = site_->open();
    const std::int64_t before = store->offer_count();
    // Items priced 500, 501 and 502, then a fourth that repeats the second's id at price 1.
    auto items = feed_of(3, 500);
    items.push_back(items[1]);
    items.back().price_cents = 1;
    // This runs twice: first the three offers are new, then they are held from the first run.
    // Either way the fourth entry is reported on its id, and the second offer keeps 501.
    for (const bool held : {false, true}) {
        FeedItemList feed(items);
        const ImportOutcome done = store->import_feed("M", feed, {});
        EXPECT_EQ(done.added, held ? 0 : 3) << held;
        EXPECT_EQ(done.unchanged, held ? 3 : 0) << held;
        EXPECT_EQ(done.repriced, 0) << held;
        ASSERT_EQ(feed.problems().size(), 1u) << held;
        EXPECT_EQ(feed.problems()[0].where, 4) << held;
        EXPECT_EQ(feed.problems()[0].attribute, "id") << held;
        const auto offer = store->offer_by_product_code(feed_product_code(before + 100002));
        ASSERT_TRUE(offer) << held;
        EXPECT_EQ(offer->price_cents, 501) << held;
    }
    EXPECT_EQ(store->offer_count(), before + 3);

    // A new id among held ones, given twice.
    auto mixed = feed_of(5, 500);
    // Ids 0 to 2 are held and 3 and 4 are new. The sixth entry repeats id-3, so two are added and
    // three unchanged.
    mixed.push_back(mixed[3]);
    FeedItemList feed(mixed);
    const ImportOutcome done = store->import_feed("M", feed, {});
    EXPECT_EQ(done.added, 2);
    EXPECT_EQ(done.unchanged, 3);
    ASSERT_EQ(feed.problems().size(), 1u);
    EXPECT_EQ(feed.problems()[0].where, 6);
    EXPECT_EQ(store->offer_count(), before + 5);
}

// A feed is written a batch of rows at a time: rows on either side of a batch's edge
// must land as whole as those inside one.
TEST_P(StoreTest, AFeedOfManyBatchesIsAppliedWhole)
{
    const auto store = site_->open();
    const std::int64_t before = store->offer_count();
    // The spot checks below take the first item, the last, and the neighbours 9999 and 10000.
    constexpr int kItems = 25001;
    ASSERT_EQ(store->import_feed("M", feed_of(kItems, 1000), {}).added, kItems);
    EXPECT_EQ(store->offer_count(), before + kItems);
    for (const int i : {0, 9999, 10000, kItems - 1}) {
        const auto offer = store->offer_by_product_code(feed_product_code(before + 100001 + i));
        ASSERT_TRUE(offer) << i;
        EXPECT_EQ(offer->name, "imported thing " + std::to_string(i));
        EXPECT_EQ(offer->price_cents, 1000 + i);
        // Its history starts with that price, whichever batch wrote it.
        const auto history = store->price_history(offer->offer_number);
        ASSERT_EQ(history.size(), 1u) << i;
        EXPECT_EQ(history[0].price_cents, 1000 + i) << i;
    }

    // Each step imports, then reads back every offer changed since the version before it, through
    // both readers.
    struct Step {
        const char* what;
        int items;
        std::int64_t price_cents;
        int changed;
        int withdrawn;
        size_t history;  // of every changed offer
    };
    // First every price moves to 2000 onwards, giving each offer a second point. Then a feed of
    // five withdraws the rest, whose histories stay at two points. The five keep prices 2000 to
    // 2004 and are not counted as changed.
    const Step steps[] = {
        {"every price moved", kItems, 2000, kItems, 0, 2},
        {"all but five withdrawn", 5, 2000, kItems - 5, kItems - 5, 2},
    };
    for (const Step& step : steps) {
        const std::int64_t version = store->catalogue_version();
        ImportOptions options;
        options.allow_shrink = true;
        store->import_feed("M", feed_of(step.items, step.price_cents), options);
        int changed = 0, withdrawn = 0;
        // changed_offers visits each offer changed after version, with its history; withdrawn
        // offers are counted through their flag.
        store->changed_offers(version, [&](const Offer& offer, const std::vector<PricePoint>& history) {
            ++changed;
            withdrawn += offer.withdrawn;
            EXPECT_EQ(history.size(), step.history) << step.what << " " << offer.product_code;
            EXPECT_EQ(history.back().price_cents, offer.price_cents) << step.what << " " << offer.product_code;
        });
        EXPECT_EQ(changed, step.changed) << step.what;
        EXPECT_EQ(withdrawn, step.withdrawn) << step.what;
        // The index's read of the same, a piece at a time where the engine does so.
        int rows = 0;
        std::int64_t last = 0;
        // changed_offer_rows must give the same offers, in rising offer number.
        store->changed_offer_rows(version, [&](const OfferRow& offer, const std::vector<PricePoint>& history) {
            ++rows;
            EXPECT_GT(offer.offer_number, last) << step.what;
            last = offer.offer_number;
            EXPECT_EQ(history.size(), step.history) << step.what << " " << offer.product_code;
        });
        EXPECT_EQ(rows, step.changed) << step.what;
        EXPECT_EQ(store->catalogue_version(), version + 1) << step.what << ": one change of the catalogue";
    }
}

// Gives its items, then turns out to be cut off.
class CutOffFeed final : public FeedEntries {
public:
    explicit CutOffFeed(std::vector<FeedItem> items) : items_(std::move(items)) {}
    // Rather than returning false after the last item, the next read throws, so the import fails
    // only after taking all of them.
    bool next(FeedItem& item) override
    {
        if (next_ == items_.size())
            throw FeedRefused("the feed ends in the middle of an entry");
        item = items_[next_++];
        return true;
    }
    // Problems and the whole-feed check are ignored; only the failure in the middle of an entry
    // matters here.
    void refuse_last(const std::string&, const std::string&) override {}
    void check_whole() const override {}

private:
    std::vector<FeedItem> items_;
    size_t next_ = 0;
};

// A new merchant's first feed into a store of few offers may build the indexes after its
// rows; whether it lands or is refused, the store keeps every index as the schema makes
// them, and a later feed finds the merchant's offers.
TEST_P(StoreTest, ANewMerchantsFeedLeavesTheIndexesAsTheSchemaMakesThem)
{
    const auto store = site_->open();
    const std::int64_t before = store->offer_count();
    // The three indexes must exist, with offers_by_feed_id a unique one, whatever the import did
    // to them.
    const auto indexes_kept = [&](const std::string& when) {
        for (const char* name : {"offers_by_feed_id", "offers_by_change", "price_history_by_offer"})
            EXPECT_EQ(site_->number(indexes_named(GetParam(), name)), 1) << name << " " << when;
        const std::string unique = GetParam() == StoreKind::Sqlite
            ? "SELECT count(*) FROM sqlite_master WHERE name = 'offers_by_feed_id' AND sql LIKE 'CREATE UNIQUE INDEX%'"
            : "SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname = 'offers_by_feed_id' "
              "AND indexdef LIKE 'CREATE UNIQUE INDEX%'";
        EXPECT_EQ(site_->number(unique), 1) << when;
    };
    CutOffFeed cut(feed_of(30, 700));
    // The refused feed adds no offer and leaves the indexes in place.
    EXPECT_THROW(store->import_feed("M", cut, {}), FeedRefused);
    indexes_kept("after a refused feed");
    EXPECT_EQ(store->offer_count(), before);

    EXPECT_EQ(store->import_feed("M", feed_of(30, 700), {}).added, 30);
    indexes_kept("after a feed that landed");
    // The second feed finds the 30 offers through their ids. All are repriced from 700 to 800 and
    // none is added, and the first offer gets a second history point.
    const ImportOutcome again = store->import_feed("M", feed_of(30, 800), {});
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.repriced, 30);
    EXPECT_EQ(store->price_history(before + 100001).size(), 2u);
    EXPECT_EQ(store->offer_count(), before + 30);
}

// Whether a SQLite file is in WAL mode, from its header (bytes 18 and 19: 2 for WAL, 1
// for a rollback journal), without opening it, which would set the mode.
bool file_in_wal_mode(const std::string& file)
{
    // A short or missing file leaves the stream failed, so it reads as not in WAL mode.
    std::ifstream in(file, std::ios::binary);
    char header[20] = {};
    in.read(header, sizeof header);
    return in && header[18] == 2 && header[19] == 2;
}

// The import command may write a store nobody else has open through a rollback journal,
// which writes a new page once; whether its feed lands or is refused, the file is back in
// WAL mode after it, and another store on the file reads what landed. With another store
// open on the file, the import writes through the log as it always did.
TEST(SqliteStore, AnImportAloneLeavesTheStoreInWalMode)
{
    struct Case {
        const char* name;
        bool other_store_open;
        bool cut_off;
    };
    // Every case asks for alone. Two vary whether the feed lands, and the third keeps another
    // store open on the file.
    for (const Case c : {Case{"alone, landed", false, false}, Case{"alone, refused", false, true},
                         Case{"beside another store", true, false}}) {
        SCOPED_TRACE(c.name);
        StoreSite site(StoreKind::Sqlite);
        // A SQLite site's options are --data and its folder, so index 1 is the folder holding the
        // store file.
        const std::string file = site.options().at(1) + "/" + Store::kFileName;
        const auto store = site.open();
        // other stays null unless the case asks for it.
        const auto other = c.other_store_open ? site.open() : nullptr;
        const std::int64_t before = store->offer_count();
        ImportOptions alone;
        alone.alone = true;
        if (c.cut_off) {
            CutOffFeed cut(feed_of(30, 700));
            EXPECT_THROW(store->import_feed("M", cut, alone), FeedRefused);
        } else {
            EXPECT_EQ(store->import_feed("M", feed_of(30, 700), alone).added, 30);
        }
        EXPECT_TRUE(file_in_wal_mode(file));
        const std::int64_t landed = c.cut_off ? 0 : 30;
        // A new store sees exactly what landed: thirty offers or none.
        EXPECT_EQ(site.open()->offer_count(), before + landed);
        if (other) {
            EXPECT_EQ(other->offer_count(), before + landed);
        }
        // The next import, now beside other stores, lands as before.
        EXPECT_EQ(store->import_feed("M", feed_of(30, 800), alone).repriced, landed);
        EXPECT_TRUE(file_in_wal_mode(file));
    }
}

TEST_P(StoreTest, TextThatLooksLikeSqlIsKeptAsText)
{
    const auto store = site_->open();
    // Contact and message carry quotes, a semicolon, a statement, a comment marker, a backslash
    // and non-ASCII text. Kept as values, they leave the offers table whole and make one feedback
    // row.
    store->add_feedback("小王 '); DROP TABLE offers; --", "很好用\"\\");
    EXPECT_EQ(site_->open()->feedback_count(), 1);
    EXPECT_EQ(store->offer_count(), std::int64_t(build_catalogue().size()));
}

// Each TEST_P runs once per kind, with the kind's name in its test name.
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         test::kind_param_name);

TEST(PostgresStore, ArrayParametersCarryAnyTextUnchanged)
{
    // On a PostgreSQL site, options()[1] is the connection string with the search path set to its
    // schema.
    StoreSite site(StoreKind::Postgres);
    PgConnection db(site.options()[1]);
    // The texts include ones that array literals treat specially: empty, NULL in either case,
    // commas, braces, quotes, backslashes, spaces at the ends, a tab and a newline.
    const std::vector<std::string> texts = {"",       "NULL",  "null", "a,b", "{x}",     "\"quoted\"", "back\\slash",
                                            " pad ", "tab\t", "行\n2", "'); DROP TABLE x; --", "H&M"};
    // WITH ORDINALITY numbers the elements, so ordering by n returns them in the order sent.
    const PgResult r = db.run("SELECT t FROM unnest($1::text[]) WITH ORDINALITY AS u(t, n) ORDER BY n", {pg_array(texts)});
    ASSERT_EQ(r.rows(), int(texts.size()));
    for (int i = 0; i < r.rows(); ++i) {
        // None may come back as SQL NULL, the text "NULL" included.
        EXPECT_FALSE(r.null_at(i, 0)) << texts[size_t(i)];
        EXPECT_EQ(r.text_at(i, 0), texts[size_t(i)]);
    }
    // 0 + (-1) + 9007199254740993 is 9007199254740992. The last element lies past 2^53, where a
    // double cannot hold every integer, so an exact sum shows it arrived whole.
    const std::vector<std::int64_t> numbers = {0, -1, 9007199254740993};
    const PgResult n = db.run("SELECT sum(x)::text FROM unnest($1::bigint[]) AS x", {pg_array(numbers)});
    EXPECT_EQ(n.text_at(0, 0), "9007199254740992");
}

TEST(PostgresStore, AnUnreachableDatabaseIsReportedByTheCommandLine)
{
    std::ostringstream out, err;
    // The connection string names a socket folder that does not exist and sets a short connect
    // timeout. The command must exit with 1 and name the failure on stderr.
    EXPECT_EQ(run_command_line({"set-price", "--db", "host=/nonexistent port=1 dbname=none connect_timeout=2",
                                "TB000001", "1"},
                               out, err),
              1);
    EXPECT_NE(err.str().find("cannot connect to PostgreSQL"), std::string::npos) << err.str();
    // An empty --db exits with 2, unlike the connection failure's 1.
    EXPECT_EQ(run_command_line({"reprice", "--db", ""}, out, err), 2);
}

} // namespace
} // namespace hh::service
