#include "service/sql_store.h"

#include "service/catalogue.h"
#include "service/instant.h"
#include "service/password_hash.h"
#include "service/price.h"
#include "service/price_history.h"
#include "service/sqlite_db.h"  // DbError

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

namespace hh::service {
namespace {

constexpr auto kWrite = SqlTransaction::Kind::Write;
constexpr auto kSnapshot = SqlTransaction::Kind::Snapshot;

// "user" is a reserved word in PostgreSQL, hence quoted wherever it names a column.
constexpr const char* kOfferColumns = "o.bh, o.cph, o.name, o.keyword, o.merchant, o.cxsj, o.hdxx, o.price_cents, o.popularity, "
    "o.availability, o.link, o.gtin, o.brand, o.mpn, o.withdrawn";
constexpr int kOfferColumnCount = 15;

// Reads the offer columns starting at `first`.
Offer offer_from(const SqlRows& r, int first = 0)
{
    Offer o;
    o.offer_number = r.int_at(first);
    o.product_code = r.text_at(first + 1);
    o.name = r.text_at(first + 2);
    o.keyword = r.text_at(first + 3);
    o.merchant = r.text_at(first + 4);
    o.cxsj = r.text_at(first + 5);
    o.hdxx = r.text_at(first + 6);
    o.price_cents = r.int_at(first + 7);
    o.popularity = r.int_at(first + 8);
    o.availability = r.text_at(first + 9);
    o.link = r.text_at(first + 10);
    o.gtin = r.text_at(first + 11);
    o.brand = r.text_at(first + 12);
    o.mpn = r.text_at(first + 13);
    o.withdrawn = r.int_at(first + 14) != 0;
    return o;
}

PricePoint price_point(const SqlRows& r, int first)
{
    return {parse_stored_time(r.text_at(first)).value_or(0), r.int_at(first + 1)};
}

// The price points of the offers a read of changed offers visits, read beside them: both
// are in offer number order, so each offer takes the points of its number as they pass.
class PriceHistoryCursor {
public:
    PriceHistoryCursor(SqlSession& db, bool all, const SqlParams& params)
        : prices_(db.query_in_pieces(std::string("SELECT bh, at, price_cents FROM price_history") +
                               (all ? "" : " WHERE bh IN (SELECT bh FROM offers WHERE changed_in > ?1)") +
                               " ORDER BY bh, at, id",
                           params)),
          ready_(prices_->next())
    {
    }

    // The points of offer_number; numbers are asked for in rising order.
    const std::vector<PricePoint>& of(std::int64_t offer_number)
    {
        history_.clear();
        while (ready_ && prices_->int_at(0) < offer_number)
            ready_ = prices_->next();
        while (ready_ && prices_->int_at(0) == offer_number) {
            history_.push_back({parse_stored_time(prices_->text_view(1)).value_or(0), prices_->int_at(2)});
            ready_ = prices_->next();
        }
        return history_;
    }

private:
    std::unique_ptr<SqlRows> prices_;
    bool ready_;
    std::vector<PricePoint> history_;
};

// Moves the catalogue version for the change the open write transaction makes, and
// returns the number its offers are to remember. Where the engine locks rows, the row
// stays locked until the transaction ends, so versions are taken in the order their
// changes become visible.
std::int64_t next_version(SqlSession& db)
{
    db.run("UPDATE catalogue_version SET n = n + 1 WHERE id = 1");
    return db.number("SELECT n FROM catalogue_version WHERE id = 1");
}

// Offers' new prices and their entries in the history, all at one moment and one
// catalogue version; inside a write transaction.
void record_prices(SqlSession& db, std::int64_t version, const std::string& at, std::vector<std::int64_t> offers,
                   std::vector<std::int64_t> cents)
{
    if (offers.empty())
        return;
    db.update("offers", SqlBatch()
                            .numbers("bh", offers)
                            .numbers("price_cents", cents)
                            .same("changed_in", SqlBatch::Type::Number, version));
    db.insert("price_history", SqlBatch()
                                   .numbers("bh", std::move(offers))
                                   .same("at", SqlBatch::Type::Text, at)
                                   .numbers("price_cents", std::move(cents)));
}

// Rows a batch writes at most: a feed's rows are written a batch at a time, so neither
// the copies a batch makes of them nor one statement's time grows with the feed.
constexpr size_t kRowsPerBatch = 10000;

// The offers a merchant's earlier feeds brought, as much of each as an import's
// decisions need. Read a page at a time along the merchant's feed ids, so that no
// engine hands over all of them in one result.
void hold_feed_offers(SqlSession& db, const std::string& merchant, ImportDecisions& decisions)
{
    std::string after;
    for (bool more = true; more;) {
        const auto r = db.query("SELECT feed_id, bh, price_cents, withdrawn, name, link, image_link, availability, brand, "
                                "gtin, mpn FROM offers WHERE merchant = ?1 AND feed_id > ?2 ORDER BY feed_id LIMIT ?3",
                                {merchant, after, std::int64_t(kRowsPerBatch)});
        size_t rows = 0;
        while (r->next()) {
            ++rows;
            after = r->text_at(0);
            const std::string image_link = r->text_at(6);
            decisions.hold(after, r->int_at(1), r->int_at(2), r->int_at(3) != 0,
                           feed_details_hash(r->text_at(4), r->text_at(5), image_link, r->text_at(7), r->text_at(8),
                                             r->text_at(9), r->text_at(10)),
                           feed_image_link_hash(image_link));
        }
        more = rows == kRowsPerBatch;
    }
}

// The indexes a new merchant's first feed into a store of few offers builds after
// writing its rows, as the schema makes them: one sorted pass each costs a fraction of
// adding the entries one by one. The history's index stays: a batch's first entries are
// written by one statement at its end, in order.
struct BuiltAfter {
    const char* name;
    const char* create;
};
constexpr BuiltAfter kBuiltAfterImport[] = {
    {"offers_by_feed_id", "CREATE UNIQUE INDEX offers_by_feed_id ON offers(merchant, feed_id)"},
    {"offers_by_change", "CREATE INDEX offers_by_change ON offers(changed_in)"},
};

// At most this many offers in the store, a new merchant's feed builds the indexes after
// its rows: rebuilding them costs little next to a feed's worth of single entries.
constexpr std::int64_t kFewOffers = 100000;

// What a feed says of an offer beyond its number and price, a column per field, as both a
// new offer and one the feed holds again are written.
struct FeedDetails {
    std::vector<std::string> name, keyword, availability, link, image_link, brand, gtin, mpn;

    // Takes the item's texts.
    void add(FeedItem& item)
    {
        // A batch's columns grow to their size at once, not by doubling and moving what
        // they hold.
        if (name.capacity() == 0)
            for (auto* column : {&name, &keyword, &availability, &link, &image_link, &brand, &gtin, &mpn})
                column->reserve(kRowsPerBatch);
        keyword.push_back(keyword_in(item.title));
        name.push_back(std::move(item.title));
        availability.push_back(std::move(item.availability));
        link.push_back(std::move(item.link));
        image_link.push_back(std::move(item.image_link));
        brand.push_back(std::move(item.brand));
        gtin.push_back(std::move(item.gtin));
        mpn.push_back(std::move(item.mpn));
    }

    // The details, and the offer marked as offered and changed in this version; the
    // columns start empty again.
    SqlBatch& into(SqlBatch& batch, std::int64_t version)
    {
        return batch.texts("name", std::exchange(name, {}))
            .texts("keyword", std::exchange(keyword, {}))
            .texts("availability", std::exchange(availability, {}))
            .texts("link", std::exchange(link, {}))
            .texts("image_link", std::exchange(image_link, {}))
            .texts("brand", std::exchange(brand, {}))
            .texts("gtin", std::exchange(gtin, {}))
            .texts("mpn", std::exchange(mpn, {}))
            .same("withdrawn", SqlBatch::Type::Number, 0)
            .same("changed_in", SqlBatch::Type::Number, version);
    }
};

// An import's writes as it reads the feed, gathered and written a batch at a time: new
// offers with the first entry of their history, offers the feed holds again (their
// details as it gives them, offered again if they were withdrawn, and their new prices).
class ImportWriter {
public:
    ImportWriter(SqlSession& db, const std::string& merchant, std::int64_t version, std::string now)
        : db_(db), merchant_(merchant), version_(version), now_(std::move(now))
    {
    }

    // Takes the item's texts.
    void add(std::int64_t offer_number, FeedItem& item)
    {
        if (new_code_.capacity() == 0) {
            new_code_.reserve(kRowsPerBatch);
            new_id_.reserve(kRowsPerBatch);
            new_number_.reserve(kRowsPerBatch);
            new_price_.reserve(kRowsPerBatch);
        }
        new_number_.push_back(offer_number);
        new_code_.push_back(feed_product_code(offer_number));
        new_price_.push_back(item.price_cents);
        new_id_.push_back(std::move(item.id));
        new_details_.add(item);
        if (new_number_.size() == kRowsPerBatch)
            write_added();
    }

    void change(std::int64_t offer_number, bool price_changed, FeedItem& item)
    {
        changed_number_.push_back(offer_number);
        if (price_changed) {
            moved_.push_back(offer_number);
            moved_price_.push_back(item.price_cents);
        }
        changed_details_.add(item);
        if (changed_number_.size() == kRowsPerBatch)
            write_changed();
    }

    void withdraw(std::span<const std::int64_t> offers)
    {
        for (size_t from = 0; from < offers.size(); from += kRowsPerBatch) {
            const auto some = offers.subspan(from, std::min(kRowsPerBatch, offers.size() - from));
            db_.update("offers", SqlBatch()
                                     .numbers("bh", {some.begin(), some.end()})
                                     .same("withdrawn", SqlBatch::Type::Number, 1)
                                     .same("changed_in", SqlBatch::Type::Number, version_));
        }
    }

    void finish()
    {
        write_added();
        write_changed();
    }

private:
    void write_added()
    {
        if (new_number_.empty())
            return;
        const std::int64_t first = new_number_.front(), last = new_number_.back();
        SqlBatch offers;
        offers.numbers("bh", std::exchange(new_number_, {}))
            .texts("cph", std::exchange(new_code_, {}))
            .same("merchant", SqlBatch::Type::Text, merchant_)
            .same("cxsj", SqlBatch::Type::Text, "")
            .same("hdxx", SqlBatch::Type::Text, "")
            .numbers("price_cents", std::exchange(new_price_, {}))
            .same("popularity", SqlBatch::Type::Number, 0)
            .texts("feed_id", std::exchange(new_id_, {}));
        db_.insert("offers", new_details_.into(offers, version_));
        // The new offers' numbers run on from every number taken, so the batch is the
        // range from its first to its last: their first history entries are copied from
        // the rows just written in one statement, not sent again row by row.
        db_.run("INSERT INTO price_history(bh, at, price_cents) SELECT bh, CAST(?1 AS TEXT), price_cents FROM offers "
                "WHERE bh BETWEEN ?2 AND ?3",
                {now_, first, last});
    }

    void write_changed()
    {
        if (changed_number_.empty())
            return;
        SqlBatch offers;
        offers.numbers("bh", std::exchange(changed_number_, {}));
        db_.update("offers", changed_details_.into(offers, version_));
        record_prices(db_, version_, now_, std::exchange(moved_, {}), std::exchange(moved_price_, {}));
    }

    SqlSession& db_;
    const std::string& merchant_;
    const std::int64_t version_;
    const std::string now_;
    std::vector<std::int64_t> new_number_, new_price_;
    std::vector<std::string> new_code_, new_id_;
    FeedDetails new_details_;
    std::vector<std::int64_t> changed_number_, moved_, moved_price_;
    FeedDetails changed_details_;
};

} // namespace

SqlStore::SqlStore(const Clock& clock, std::unique_ptr<SqlEngine> engine) : Store(clock), engine_(std::move(engine)) {}

void SqlStore::seed_when_empty(FirstCatalogue first)
{
    auto db = engine_->session();
    SqlTransaction tx(*db, kWrite);
    // Seeding is an import of the built-in catalogue: one process does it.
    db->serialize_imports();
    const std::int64_t offers = db->number("SELECT count(*) FROM offers");
    const std::int64_t prices = db->number("SELECT count(*) FROM price_history");
    if (offers == 0 && first == FirstCatalogue::BuiltIn) {
        std::vector<std::int64_t> number, price, popularity;
        std::vector<std::string> code, name, keyword, merchant, cxsj, hdxx;
        for (const Offer& o : build_catalogue()) {
            number.push_back(o.offer_number);
            code.push_back(o.product_code);
            name.push_back(o.name);
            keyword.push_back(o.keyword);
            merchant.push_back(o.merchant);
            cxsj.push_back(o.cxsj);
            hdxx.push_back(o.hdxx);
            price.push_back(o.price_cents);
            popularity.push_back(o.popularity);
        }
        db->insert("offers", SqlBatch()
                                 .numbers("bh", std::move(number))
                                 .texts("cph", std::move(code))
                                 .texts("name", std::move(name))
                                 .texts("keyword", std::move(keyword))
                                 .texts("merchant", std::move(merchant))
                                 .texts("cxsj", std::move(cxsj))
                                 .texts("hdxx", std::move(hdxx))
                                 .numbers("price_cents", std::move(price))
                                 .numbers("popularity", std::move(popularity)));
    }
    // Data from before prices were kept gets the same made-up past as a new catalogue,
    // ending at whatever each offer costs now.
    if (prices == 0) {
        const std::int64_t now = clock().now_s();
        std::vector<std::int64_t> number, cents;
        std::vector<std::string> at;
        const auto all = db->query(std::string("SELECT ") + kOfferColumns + " FROM offers o ORDER BY o.bh");
        while (all->next()) {
            const Offer o = offer_from(*all);
            for (const auto& change : seeded_history(o)) {
                number.push_back(o.offer_number);
                at.push_back(stored_time_text(local_day_minute(now, change.days_ago, change.minute_of_day)));
                cents.push_back(change.price_cents);
            }
        }
        db->insert("price_history", SqlBatch()
                                        .numbers("bh", std::move(number))
                                        .texts("at", std::move(at))
                                        .numbers("price_cents", std::move(cents)));
    }
    tx.commit();
}

std::string SqlStore::now_text() const
{
    return stored_time_text(clock().now_s());
}

std::int64_t SqlStore::count(const char* sql)
{
    return engine_->session()->number(sql);
}

void SqlStore::set_name_source(std::function<std::string()> source)
{
    std::lock_guard lock(name_mutex_);
    name_source_ = std::move(source);
}

std::optional<std::string> SqlStore::new_user(const std::string& address)
{
    std::function<std::string()> source;
    {
        std::lock_guard lock(name_mutex_);
        source = name_source_;
    }
    auto db = engine_->session();
    db->write("DELETE FROM accounts WHERE password IS NULL AND created < ?1", {bind_cutoff_text()});
    // The primary key decides between processes: a name another one took meanwhile
    // inserts nothing, and the next candidate is tried.
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const std::string name = source ? source() : random_account_name();
        if (db->write(db->skipping_taken_keys(
                          "INSERT INTO accounts(\"user\", password, created, handed_to) VALUES(?1, NULL, ?2, ?3)"),
                      {name, now_text(), address}) == 1)
            return name;
    }
    return std::nullopt;
}

bool SqlStore::admit(const std::string& user, const std::string& password, const std::string& address)
{
    if (user.empty() || password.empty())
        return false;
    const std::string cutoff = bind_cutoff_text();
    auto db = engine_->session();
    {
        const auto r = db->query("SELECT password, CASE WHEN handed_to = ?2 AND created >= ?3 THEN 1 ELSE 0 END "
                                 "FROM accounts WHERE \"user\" = ?1",
                                 {user, address, cutoff});
        // Only the account page makes accounts: a name it never gave out is refused.
        if (!r->next())
            return false;
        if (!r->null_at(0)) {
            const std::string stored = r->text_at(0);
            if (!password_fits(user, stored, password))
                return false;
            if (!is_password_hash(stored))
                keep_hashed(*db, user, stored, password);
            return true;
        }
        // Unbound: only its own client, in time, may bind it.
        if (r->int_at(1) == 0)
            return false;
    }
    // The slow hash before the write, so other writers do not wait for it.
    const std::string hashed = stored_password(user, password);
    // First use: the password binds, unless another request bound one first.
    if (db->write("UPDATE accounts SET password = ?2 "
                  "WHERE \"user\" = ?1 AND password IS NULL AND handed_to = ?3 AND created >= ?4",
                  {user, hashed, address, cutoff}) == 1)
        return true;
    std::string winner;
    {
        const auto r = db->query("SELECT password FROM accounts WHERE \"user\" = ?1", {user});
        if (!r->next() || r->null_at(0))
            return false;
        winner = r->text_at(0);
    }
    return password_fits(user, winner, password);
}

void SqlStore::keep_hashed(SqlSession& db, const std::string& user, const std::string& plain,
                           const std::string& password)
{
    const std::string hashed = stored_password(user, password);
    // Only the row as it was read: another process may have hashed it meanwhile.
    db.write("UPDATE accounts SET password = ?3 WHERE \"user\" = ?1 AND password = ?2", {user, plain, hashed});
}

std::int64_t SqlStore::account_count()
{
    return count("SELECT count(*) FROM accounts");
}

SearchContext SqlStore::search_context(const std::string& user, const std::string& password,
                                       const std::string& address)
{
    SearchContext context;
    bool unbound = false;
    std::optional<std::string> stored;
    auto db = engine_->session();
    {
        // One statement, so version, account and favourites belong to one moment. The
        // password is checked after it: the first check in a process is slow.
        const auto r = db->query("SELECT v.n, CASE WHEN a.\"user\" IS NOT NULL AND a.password IS NULL THEN 1 ELSE 0 END, "
                                 "a.password, f.bh FROM catalogue_version v "
                                 "LEFT JOIN accounts a ON a.\"user\" = ?1 "
                                 "LEFT JOIN favourites f ON f.\"user\" = a.\"user\" AND a.password IS NOT NULL "
                                 "WHERE v.id = 1 ORDER BY f.bh",
                                 {user});
        if (!r->next())
            throw DbError("the catalogue version is missing");
        context.catalogue_version = r->int_at(0);
        if (!user.empty() && !password.empty()) {
            unbound = r->int_at(1) != 0;
            if (!r->null_at(2)) {
                stored = r->text_at(2);
                do {
                    if (!r->null_at(3))
                        context.favourites.push_back(r->int_at(3));
                } while (r->next());
            }
        }
    }
    if (stored) {
        context.admitted = password_fits(user, *stored, password);
        if (!context.admitted)
            context.favourites.clear();
        else if (!is_password_hash(*stored))
            keep_hashed(*db, user, *stored, password);
    }
    db.reset();
    // An account used for the first time: this password binds it, and it holds no
    // favourites yet, since adding one would have bound it.
    if (unbound)
        context.admitted = admit(user, password, address);
    return context;
}

std::int64_t SqlStore::catalogue_version()
{
    return count("SELECT n FROM catalogue_version WHERE id = 1");
}

CatalogueState SqlStore::catalogue()
{
    CatalogueState state;
    state.version = changed_offers(-1, [&state](const Offer& offer, const std::vector<PricePoint>& history) {
        state.offers.push_back(offer);
        state.histories.push_back(history);
    });
    return state;
}

std::int64_t SqlStore::changed_offers(std::int64_t since, const OfferVisitor& visit)
{
    auto db = engine_->session();
    // One snapshot, so the version belongs to the offers read with it.
    SqlTransaction tx(*db, kSnapshot);
    const std::int64_t version = db->number("SELECT n FROM catalogue_version WHERE id = 1");
    const bool all = since < 0;
    const SqlParams params = all ? SqlParams{} : SqlParams{since};
    const auto offers = db->query_in_pieces(std::string("SELECT ") + kOfferColumns + " FROM offers o" +
                                      (all ? "" : " WHERE o.changed_in > ?1") + " ORDER BY o.bh",
                                  params);
    PriceHistoryCursor history(*db, all, params);
    while (offers->next()) {
        const Offer offer = offer_from(*offers);
        visit(offer, history.of(offer.offer_number));
    }
    tx.commit();
    return version;
}

std::int64_t SqlStore::changed_offer_rows(std::int64_t since, const OfferRowVisitor& visit)
{
    auto db = engine_->session();
    SqlTransaction tx(*db, kSnapshot);
    const std::int64_t version = db->number("SELECT n FROM catalogue_version WHERE id = 1");
    const bool all = since < 0;
    const SqlParams params = all ? SqlParams{} : SqlParams{since};
    // Only the columns the index keeps: the link and the keyword are the longest texts
    // a row holds.
    const auto offers = db->query_in_pieces(std::string("SELECT o.bh, o.cph, o.name, o.merchant, o.cxsj, o.hdxx, o.price_cents, "
                                              "o.popularity, o.availability, o.gtin, o.brand, o.mpn, o.withdrawn "
                                              "FROM offers o") +
                                      (all ? "" : " WHERE o.changed_in > ?1") + " ORDER BY o.bh",
                                  params);
    PriceHistoryCursor history(*db, all, params);
    OfferRow row;
    while (offers->next()) {
        const SqlRows& r = *offers;
        row.offer_number = r.int_at(0);
        row.product_code = r.text_view(1);
        row.name = r.text_view(2);
        row.merchant = r.text_view(3);
        row.cxsj = r.text_view(4);
        row.hdxx = r.text_view(5);
        row.price_cents = r.int_at(6);
        row.popularity = r.int_at(7);
        row.availability = r.text_view(8);
        row.gtin = r.text_view(9);
        row.brand = r.text_view(10);
        row.mpn = r.text_view(11);
        row.withdrawn = r.int_at(12) != 0;
        visit(row, history.of(row.offer_number));
    }
    tx.commit();
    return version;
}

UnchangedOffers SqlStore::unchanged_offers(std::int64_t version)
{
    auto db = engine_->session();
    SqlTransaction tx(*db, kSnapshot);
    UnchangedOffers found;
    // The sum as unchanged_offer_term makes it.
    const auto sum = db->query("SELECT count(*), CAST(COALESCE(sum(((bh % 2147483647) * 48271 + (price_cents % 2147483647) * "
                               "40503 + CASE WHEN withdrawn <> 0 THEN 1 ELSE 0 END) % 2147483647), 0) AS BIGINT) "
                               "FROM offers WHERE changed_in <= ?1",
                               {version});
    if (sum->next()) {
        found.count = sum->int_at(0);
        found.sum = sum->int_at(1);
    }
    const auto changed = db->query_in_pieces("SELECT bh FROM offers WHERE changed_in > ?1 ORDER BY bh", {version});
    while (changed->next())
        found.changed.push_back(changed->int_at(0));
    tx.commit();
    return found;
}

std::optional<Offer> SqlStore::offer_by_number(std::int64_t offer_number)
{
    auto db = engine_->session();
    const auto r = db->query(std::string("SELECT ") + kOfferColumns + " FROM offers o WHERE o.bh = ?1", {offer_number});
    if (!r->next())
        return std::nullopt;
    return offer_from(*r);
}

std::optional<Offer> SqlStore::offer_by_product_code(const std::string& product_code)
{
    auto db = engine_->session();
    const auto r = db->query(std::string("SELECT ") + kOfferColumns + " FROM offers o WHERE o.cph = ?1", {product_code});
    if (!r->next())
        return std::nullopt;
    return offer_from(*r);
}

std::int64_t SqlStore::offer_count()
{
    return count("SELECT count(*) FROM offers");
}

std::vector<Favourite> SqlStore::favourites(const std::string& user, bool changed_only)
{
    auto db = engine_->session();
    const auto r = db->query(std::string("SELECT f.ufid, f.\"user\", f.stored_at, f.stored_price_cents, ") + kOfferColumns +
                                 ", (SELECT min(h.price_cents) FROM price_history h WHERE h.bh = f.bh AND h.at >= f.stored_at)"
                                 ", (SELECT max(h.price_cents) FROM price_history h WHERE h.bh = f.bh AND h.at >= f.stored_at)"
                                 " FROM favourites f JOIN offers o ON o.bh = f.bh WHERE f.\"user\" = ?1" +
                                 (changed_only ? " AND o.price_cents <> f.stored_price_cents" : "") +
                                 " ORDER BY f.stored_at, f.ufid",
                             {user});
    std::vector<Favourite> list;
    while (r->next()) {
        Favourite f;
        f.favourite_id = r->int_at(0);
        f.user = r->text_at(1);
        f.stored_at_s = parse_stored_time(r->text_at(2)).value_or(0);
        f.stored_price_cents = r->int_at(3);
        f.offer = offer_from(*r, 4);
        // Since it was stored: the stored price, every later one, and the current one.
        const auto [low, high] = std::minmax(f.stored_price_cents, f.offer.price_cents);
        const int later = 4 + kOfferColumnCount;
        f.low_since_stored_cents = r->null_at(later) ? low : std::min(low, r->int_at(later));
        f.high_since_stored_cents = r->null_at(later + 1) ? high : std::max(high, r->int_at(later + 1));
        list.push_back(std::move(f));
    }
    return list;
}

AddResult SqlStore::add_favourite(const std::string& user, std::int64_t offer_number)
{
    auto db = engine_->session();
    // The price is read in the same statement that stores it.
    const bool added = db->write(db->skipping_taken_keys(
                                   "INSERT INTO favourites(\"user\", bh, stored_price_cents, stored_at) "
                                   "SELECT CAST(?1 AS TEXT), bh, price_cents, CAST(?3 AS TEXT) FROM offers WHERE bh = ?2"),
                               {user, offer_number, now_text()}) == 1;
    if (added)
        return AddResult::Added;
    return db->query("SELECT 1 FROM offers WHERE bh = ?1", {offer_number})->next() ? AddResult::AlreadyThere
                                                                                  : AddResult::UnknownOffer;
}

bool SqlStore::delete_favourite(const std::string& user, std::int64_t favourite_id)
{
    return engine_->session()->write("DELETE FROM favourites WHERE ufid = ?1 AND \"user\" = ?2", {favourite_id, user}) ==
           1;
}

std::vector<PricePoint> SqlStore::price_history(std::int64_t offer_number)
{
    auto db = engine_->session();
    const auto r = db->query("SELECT at, price_cents FROM price_history WHERE bh = ?1 ORDER BY at, id", {offer_number});
    std::vector<PricePoint> points;
    while (r->next())
        points.push_back(price_point(*r, 0));
    return points;
}

bool SqlStore::set_price(const std::string& product_code, std::int64_t cents)
{
    auto db = engine_->session();
    SqlTransaction tx(*db, kWrite);
    std::int64_t offer_number = 0, old_price = 0;
    {
        const auto found = db->query(std::string("SELECT bh, price_cents FROM offers WHERE cph = ?1") + db->for_update(),
                                     {product_code});
        if (!found->next())
            return false;
        offer_number = found->int_at(0);
        old_price = found->int_at(1);
    }
    // Setting the price it has is no change, and no new entry in its history.
    if (old_price != cents)
        record_prices(*db, next_version(*db), now_text(), {offer_number}, {cents});
    tx.commit();
    return true;
}

int SqlStore::reprice(double share, std::uint64_t seed)
{
    Repricer mover(share, seed);
    auto db = engine_->session();
    SqlTransaction tx(*db, kWrite);
    std::vector<std::int64_t> offers, cents;
    {
        const auto all = db->query(std::string("SELECT bh, price_cents FROM offers ORDER BY bh") + db->for_update());
        while (all->next()) {
            if (const auto moved = mover.next(all->int_at(1))) {
                offers.push_back(all->int_at(0));
                cents.push_back(*moved);
            }
        }
    }
    const int moved = int(offers.size());
    if (moved > 0)
        record_prices(*db, next_version(*db), now_text(), std::move(offers), std::move(cents));
    tx.commit();
    return moved;
}

ImportOutcome SqlStore::import_feed(const std::string& merchant, FeedEntries& feed, const ImportOptions& options)
{
    auto db = engine_->session();
    // After the transaction, whether it committed or not.
    class SharedAgain {
    public:
        explicit SharedAgain(SqlSession& db) : db_(db) {}
        ~SharedAgain() { db_.share_again(); }
        SharedAgain(const SharedAgain&) = delete;
        SharedAgain& operator=(const SharedAgain&) = delete;

    private:
        SqlSession& db_;
    };
    std::optional<SharedAgain> shared_again;
    if (options.alone && db->write_alone())
        shared_again.emplace(*db);
    SqlTransaction tx(*db, kWrite);
    db->serialize_imports();
    ImportDecisions decisions;
    hold_feed_offers(*db, merchant, decisions);
    // The whole import is one change of the catalogue, whatever it holds.
    const std::int64_t version = next_version(*db);
    std::int64_t next_number = db->number("SELECT coalesce(max(bh), 100000) + 1 FROM offers");
    // A new merchant adds every line, and nothing the import does reads these indexes.
    const bool indexes_after =
        db->builds_indexes_unseen() && decisions.known() == 0 &&
        db->number("SELECT count(*) FROM (SELECT 1 FROM offers LIMIT ?1) AS few", {kFewOffers + 1}) <= kFewOffers;
    if (indexes_after)
        for (const auto& index : kBuiltAfterImport)
            db->run(std::string("DROP INDEX ") + index.name);
    ImportWriter writer(*db, merchant, version, now_text());
    ImportOutcome& outcome = decisions.outcome();
    FeedItem item;
    while (feed.next(item)) {
        const auto d = decisions.decide(item, next_number);
        if (d.picture)
            outcome.pictures.push_back({feed_product_code(d.offer_number), item.image_link});
        switch (d.verdict) {
        case ImportDecisions::Verdict::Added:
            ++next_number;
            writer.add(d.offer_number, item);
            break;
        case ImportDecisions::Verdict::Changed:
            writer.change(d.offer_number, d.price_changed, item);
            break;
        case ImportDecisions::Verdict::Repeated:
            feed.refuse_last("id", "\"" + item.id + "\" appeared earlier in the feed");
            break;
        case ImportDecisions::Verdict::Unchanged:
            break;
        }
    }
    writer.finish();
    // A feed that must change nothing leaves the transaction unfinished: it rolls back.
    feed.check_whole();
    writer.withdraw(decisions.withdrawn(options));
    if (indexes_after)
        for (const auto& index : kBuiltAfterImport)
            db->run(index.create);
    tx.commit();
    return std::move(outcome);
}

void SqlStore::add_feedback(const std::string& contact, const std::string& message)
{
    engine_->session()->write("INSERT INTO feedback(contact, message, received) VALUES(?1, ?2, ?3)",
                              {contact, message, now_text()});
}

std::int64_t SqlStore::feedback_count()
{
    return count("SELECT count(*) FROM feedback");
}

} // namespace hh::service
