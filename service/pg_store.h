#pragma once
// The store in a PostgreSQL database that several service processes share. Each
// thread works on a connection of its own; the database orders concurrent writes, so
// no lock of this process is needed for them, and what one process writes the others
// see with their next statement.
#include "service/pg_db.h"
#include "service/store.h"

#include <mutex>

namespace hh::service {

class PgStore final : public Store {
public:
    // conninfo: a libpq connection string or postgresql:// URI. Creates the tables
    // when missing, brings an older schema up to date, seeds an empty catalogue.
    // Throws DbError when the server cannot be reached, SchemaTooNew for a schema of
    // a later release.
    PgStore(std::string conninfo, const Clock& clock, FirstCatalogue first);

    std::optional<std::string> new_user(const std::string& address) override;
    void set_name_source(std::function<std::string()> source) override;
    bool admit(const std::string& user, const std::string& password, const std::string& address) override;
    std::int64_t account_count() override;
    SearchContext search_context(const std::string& user, const std::string& password,
                                 const std::string& address) override;

    std::int64_t catalogue_version() override;
    CatalogueState catalogue() override;
    std::int64_t changed_offers(std::int64_t since, const OfferVisitor& visit) override;
    std::optional<Offer> offer_by_number(std::int64_t offer_number) override;
    std::optional<Offer> offer_by_product_code(const std::string& product_code) override;
    std::int64_t offer_count() override;

    std::vector<Favourite> favourites(const std::string& user, bool changed_only) override;
    AddResult add_favourite(const std::string& user, std::int64_t offer_number) override;
    bool delete_favourite(const std::string& user, std::int64_t favourite_id) override;

    std::vector<PricePoint> price_history(std::int64_t offer_number) override;
    bool set_price(const std::string& product_code, std::int64_t cents) override;
    int reprice(double share, std::uint64_t seed) override;

    ImportOutcome import_feed(const std::string& merchant, const std::vector<FeedItem>& items,
                              const ImportOptions& options) override;

    void add_feedback(const std::string& contact, const std::string& message) override;
    std::int64_t feedback_count() override;

private:
    // Schema and seed in one transaction, under a lock every process takes for it.
    void prepare_database(FirstCatalogue first);
    void seed_when_empty(PgConnection& db, FirstCatalogue first);
    std::int64_t count(const char* sql);
    // Replaces a password an earlier release kept in the clear by its hash, once its
    // owner has given it.
    void keep_hashed(PgConnection& db, const std::string& user, const std::string& plain, const std::string& password);
    // Now, as the store keeps it.
    std::string now_text() const;

    PgPool pool_;
    std::mutex name_mutex_;
    std::function<std::string()> name_source_;
};

} // namespace hh::service
