#include "service/store.h"

#include "service/catalogue.h"
#include "service/sqlite_db.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

namespace hh::service {
namespace {

constexpr const char* kOfferColumns = "o.bh, o.cph, o.name, o.keyword, o.merchant, o.cxsj, o.hdxx, o.price_cents, o.popularity";

// Reads the nine offer columns starting at `first`.
Offer offer_from(const Statement& s, int first = 0)
{
    Offer o;
    o.bh = s.int_at(first);
    o.cph = s.text_at(first + 1);
    o.name = s.text_at(first + 2);
    o.keyword = s.text_at(first + 3);
    o.merchant = s.text_at(first + 4);
    o.cxsj = s.text_at(first + 5);
    o.hdxx = s.text_at(first + 6);
    o.price_cents = s.int_at(first + 7);
    o.popularity = s.int_at(first + 8);
    return o;
}

} // namespace

std::string local_time_text()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

Store::Store(const std::filesystem::path& data_dir)
{
    std::filesystem::create_directories(data_dir);
    db_ = std::make_unique<Connection>(data_dir / kFileName);
    create_schema();
    seed_when_empty();
}

Store::~Store() = default;

void Store::create_schema()
{
    db_->exec(R"(
CREATE TABLE IF NOT EXISTS offers(
  bh INTEGER PRIMARY KEY,
  cph TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  keyword TEXT NOT NULL,
  merchant TEXT NOT NULL,
  cxsj TEXT NOT NULL,
  hdxx TEXT NOT NULL,
  price_cents INTEGER NOT NULL CHECK(price_cents > 0),
  popularity INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS accounts(
  user TEXT PRIMARY KEY,
  password TEXT,
  created TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS favourites(
  ufid INTEGER PRIMARY KEY AUTOINCREMENT,
  user TEXT NOT NULL,
  bh INTEGER NOT NULL REFERENCES offers(bh),
  stored_price_cents INTEGER NOT NULL,
  stored_at TEXT NOT NULL,
  UNIQUE(user, bh));
CREATE TABLE IF NOT EXISTS feedback(
  id INTEGER PRIMARY KEY,
  contact TEXT NOT NULL,
  message TEXT NOT NULL,
  received TEXT NOT NULL);
)");
}

void Store::seed_when_empty()
{
    // Two processes may start on a new folder at once; the write lock decides who seeds.
    Transaction tx(*db_);
    Statement count(*db_, "SELECT count(*) FROM offers");
    count.step();
    if (count.int_at(0) > 0)
        return;
    Statement insert(*db_, "INSERT INTO offers(bh, cph, name, keyword, merchant, cxsj, hdxx, price_cents, popularity) "
                           "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    for (const Offer& o : build_catalogue()) {
        insert.bind(1, o.bh).bind(2, o.cph).bind(3, o.name).bind(4, o.keyword).bind(5, o.merchant);
        insert.bind(6, o.cxsj).bind(7, o.hdxx).bind(8, o.price_cents).bind(9, o.popularity);
        insert.run();
        insert.reset();
    }
    tx.commit();
}

void Store::set_name_source(std::function<std::string()> source)
{
    std::lock_guard lock(mutex_);
    name_source_ = std::move(source);
}

std::optional<std::string> Store::new_user()
{
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uniform_int_distribution<int> digits(0, 99999999);
    std::lock_guard lock(mutex_);
    Statement insert(*db_, "INSERT OR IGNORE INTO accounts(user, password, created) VALUES(?1, NULL, ?2)");
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string name;
        if (name_source_) {
            name = name_source_();
        } else {
            char digits_text[16];
            std::snprintf(digits_text, sizeof digits_text, "hh%08d", digits(rng));
            name = digits_text;
        }
        insert.bind(1, name).bind(2, local_time_text());
        insert.run();
        insert.reset();
        if (db_->changes() == 1)
            return name;
    }
    return std::nullopt;
}

bool Store::admit(const std::string& user, const std::string& password)
{
    if (user.empty() || password.empty())
        return false;
    std::lock_guard lock(mutex_);
    Statement find(*db_, "SELECT password FROM accounts WHERE user = ?1");
    find.bind(1, user);
    // Only the account page makes accounts: a name it never gave out is refused.
    if (!find.step())
        return false;
    if (!find.null_at(0))
        return find.text_at(0) == password;
    find.reset();
    Statement bind(*db_, "UPDATE accounts SET password = ?2 WHERE user = ?1 AND password IS NULL");
    bind.bind(1, user).bind(2, password);
    bind.run();
    if (db_->changes() == 1)
        return true;
    // Another request bound it first: its password decides.
    find.bind(1, user);
    return find.step() && !find.null_at(0) && find.text_at(0) == password;
}

std::int64_t Store::account_count()
{
    std::lock_guard lock(mutex_);
    Statement s(*db_, "SELECT count(*) FROM accounts");
    s.step();
    return s.int_at(0);
}

std::vector<SearchHit> Store::search(const std::string& word, const std::string& favourites_of)
{
    std::vector<SearchHit> hits;
    if (word.empty())
        return hits;
    std::lock_guard lock(mutex_);
    // lower() folds ASCII letters only, which is the case-insensitivity wanted here.
    Statement s(*db_, std::string("SELECT ") + kOfferColumns +
                          ", f.ufid IS NOT NULL FROM offers o "
                          "LEFT JOIN favourites f ON f.bh = o.bh AND f.user = ?2 "
                          "WHERE instr(lower(o.name), lower(?1)) > 0 ORDER BY o.price_cents, o.bh");
    s.bind(1, word).bind(2, favourites_of);
    while (s.step())
        hits.push_back({offer_from(s), !favourites_of.empty() && s.int_at(9) != 0});
    return hits;
}

std::optional<Offer> Store::offer_by_bh(std::int64_t bh)
{
    std::lock_guard lock(mutex_);
    Statement s(*db_, std::string("SELECT ") + kOfferColumns + " FROM offers o WHERE o.bh = ?1");
    s.bind(1, bh);
    if (!s.step())
        return std::nullopt;
    return offer_from(s);
}

std::optional<Offer> Store::offer_by_cph(const std::string& cph)
{
    std::lock_guard lock(mutex_);
    Statement s(*db_, std::string("SELECT ") + kOfferColumns + " FROM offers o WHERE o.cph = ?1");
    s.bind(1, cph);
    if (!s.step())
        return std::nullopt;
    return offer_from(s);
}

std::int64_t Store::offer_count()
{
    std::lock_guard lock(mutex_);
    Statement s(*db_, "SELECT count(*) FROM offers");
    s.step();
    return s.int_at(0);
}

std::vector<Favourite> Store::favourites(const std::string& user, bool changed_only)
{
    std::lock_guard lock(mutex_);
    Statement s(*db_, std::string("SELECT f.ufid, f.user, f.stored_at, f.stored_price_cents, ") + kOfferColumns +
                          " FROM favourites f JOIN offers o ON o.bh = f.bh WHERE f.user = ?1" +
                          (changed_only ? " AND o.price_cents <> f.stored_price_cents" : "") +
                          " ORDER BY f.stored_at, f.ufid");
    s.bind(1, user);
    std::vector<Favourite> list;
    while (s.step()) {
        Favourite f;
        f.ufid = s.int_at(0);
        f.user = s.text_at(1);
        f.stored_at = s.text_at(2);
        f.stored_price_cents = s.int_at(3);
        f.offer = offer_from(s, 4);
        list.push_back(std::move(f));
    }
    return list;
}

AddResult Store::add_favourite(const std::string& user, std::int64_t bh)
{
    std::lock_guard lock(mutex_);
    Transaction tx(*db_);
    Statement price(*db_, "SELECT price_cents FROM offers WHERE bh = ?1");
    price.bind(1, bh);
    if (!price.step())
        return AddResult::UnknownOffer;
    Statement insert(*db_, "INSERT OR IGNORE INTO favourites(user, bh, stored_price_cents, stored_at) VALUES(?1, ?2, ?3, ?4)");
    insert.bind(1, user).bind(2, bh).bind(3, price.int_at(0)).bind(4, local_time_text());
    insert.run();
    const bool added = db_->changes() == 1;
    tx.commit();
    return added ? AddResult::Added : AddResult::AlreadyThere;
}

bool Store::delete_favourite(const std::string& user, std::int64_t ufid)
{
    std::lock_guard lock(mutex_);
    Statement s(*db_, "DELETE FROM favourites WHERE ufid = ?1 AND user = ?2");
    s.bind(1, ufid).bind(2, user);
    s.run();
    return db_->changes() == 1;
}

bool Store::set_price(const std::string& cph, std::int64_t cents)
{
    std::lock_guard lock(mutex_);
    Statement s(*db_, "UPDATE offers SET price_cents = ?2 WHERE cph = ?1");
    s.bind(1, cph).bind(2, cents);
    s.run();
    return db_->changes() == 1;
}

int Store::reprice(double share, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> pick(0.0, 1.0);
    std::uniform_int_distribution<int> percent(70, 130);
    std::lock_guard lock(mutex_);
    Transaction tx(*db_);
    Statement all(*db_, "SELECT bh, price_cents FROM offers ORDER BY bh");
    Statement update(*db_, "UPDATE offers SET price_cents = ?2 WHERE bh = ?1");
    int changed = 0;
    while (all.step()) {
        if (pick(rng) >= share)
            continue;
        const std::int64_t old_price = all.int_at(1);
        int p = percent(rng);
        if (p == 100)
            p = 95;
        std::int64_t cents = std::llround(double(old_price) * p / 100.0);
        if (cents < 1)
            cents = 1;
        if (cents == old_price)
            cents = p > 100 ? old_price + 1 : (old_price > 1 ? old_price - 1 : old_price + 1);
        update.bind(1, all.int_at(0)).bind(2, cents);
        update.run();
        update.reset();
        ++changed;
    }
    tx.commit();
    return changed;
}

void Store::add_feedback(const std::string& contact, const std::string& message)
{
    std::lock_guard lock(mutex_);
    Statement s(*db_, "INSERT INTO feedback(contact, message, received) VALUES(?1, ?2, ?3)");
    s.bind(1, contact).bind(2, message).bind(3, local_time_text());
    s.run();
}

std::int64_t Store::feedback_count()
{
    std::lock_guard lock(mutex_);
    Statement s(*db_, "SELECT count(*) FROM feedback");
    s.step();
    return s.int_at(0);
}

} // namespace hh::service
