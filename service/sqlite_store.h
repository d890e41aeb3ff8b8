#pragma once
// The store in one SQLite file in the data folder. Reads run in parallel, each thread
// on a connection of its own; writes of this process queue on one lock before they
// ask the engine for its write lock, which another process (the price tools) may hold.
#include "service/sqlite_db.h"
#include "service/store.h"

#include <mutex>

namespace hh::service {

class SqliteStore final : public Store {
public:
    // Creates the folder and the file when missing and seeds an empty file with the
    // built-in catalogue.
    SqliteStore(const std::filesystem::path& data_dir, const Clock& clock, FirstCatalogue first);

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
    // Creates the tables of a new file, or brings an older file's up to date;
    // refuses a file of a newer schema.
    void upgrade_schema(const std::filesystem::path& file);
    void seed_when_empty(FirstCatalogue first);
    std::int64_t count(const char* sql);
    // Now, as the store keeps it.
    std::string now_text() const;
    // Replaces a password an earlier release kept in the clear by its hash, once its
    // owner has given it.
    void keep_hashed(Connection& db, const std::string& user, const std::string& plain, const std::string& password);
    // Offers' new prices and their entries in the history, all at one moment and one
    // catalogue version; inside a write transaction.
    class PriceRecorder {
    public:
        PriceRecorder(Connection& db, std::int64_t version, std::string at);
        void record(std::int64_t offer_number, std::int64_t cents);

    private:
        std::int64_t version_;
        std::string at_;
        Query update_;
        Query history_;
    };

    ConnectionPool pool_;
    std::mutex write_mutex_;
    std::mutex name_mutex_;
    std::function<std::string()> name_source_;
};

} // namespace hh::service
