#pragma once
// The store's rules (accounts and password binding, favourites, prices and their
// history, imports), written once over the SQL layer; SqliteStore and PgStore add only
// their engine and the tables it keeps.
#include "service/sql_engine.h"
#include "service/store.h"

#include <mutex>

namespace hh::service {

class SqlStore : public Store {
public:
    SqlStore(const Clock& clock, std::unique_ptr<SqlEngine> engine);

    std::optional<std::string> new_user(const std::string& address) override;
    void set_name_source(std::function<std::string()> source) override;
    bool admit(const std::string& user, const std::string& password, const std::string& address) override;
    std::int64_t account_count() override;
    SearchContext search_context(const std::string& user, const std::string& password,
                                 const std::string& address) override;

    std::int64_t catalogue_version() override;
    CatalogueState catalogue() override;
    std::int64_t changed_offers(std::int64_t since, const OfferVisitor& visit) override;
    std::int64_t changed_offer_rows(std::int64_t since, const OfferRowVisitor& visit) override;
    UnchangedOffers unchanged_offers(std::int64_t version) override;
    std::optional<Offer> offer_by_number(std::int64_t offer_number) override;
    std::optional<Offer> offer_by_product_code(const std::string& product_code) override;
    std::int64_t offer_count() override;

    std::vector<Favourite> favourites(const std::string& user, bool changed_only) override;
    AddResult add_favourite(const std::string& user, std::int64_t offer_number) override;
    bool delete_favourite(const std::string& user, std::int64_t favourite_id) override;

    std::vector<PricePoint> price_history(std::int64_t offer_number) override;
    bool set_price(const std::string& product_code, std::int64_t cents) override;
    int reprice(double share, std::uint64_t seed) override;

    using Store::import_feed;
    ImportOutcome import_feed(const std::string& merchant, FeedEntries& feed, const ImportOptions& options) override;

    void add_feedback(const std::string& contact, const std::string& message) override;
    std::int64_t feedback_count() override;

protected:
    // Gives an empty catalogue the built-in offers (unless `first` says none), and
    // offers without a price history the made-up past a new catalogue starts with. Two
    // processes starting on new data at once seed it once.
    void seed_when_empty(FirstCatalogue first);

private:
    std::int64_t count(const char* sql);
    // Now, as the store keeps it.
    std::string now_text() const;
    // Replaces a password an earlier release kept in the clear by its hash, once its
    // owner has given it.
    void keep_hashed(SqlSession& db, const std::string& user, const std::string& plain, const std::string& password);

    std::unique_ptr<SqlEngine> engine_;
    std::mutex name_mutex_;
    std::function<std::string()> name_source_;
};

} // namespace hh::service
