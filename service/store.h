#pragma once
// The service's own data: offers, accounts, favourites and feedback. Pages and tools
// see only this interface; open_store picks the implementation: one SQLite file in the
// data folder, or a PostgreSQL database that several service processes share. Every
// Store may be used from many threads at once, and other processes may change the same
// data (prices, accounts, favourites) while it is in use.
#include "platform/clock.h"
#include "service/feed_import.h"
#include "service/offer.h"
#include "service/verified_passwords.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hh::service {

struct Favourite {
    std::int64_t favourite_id = 0;
    std::string user;
    Offer offer;                 // with its current price
    std::int64_t stored_at_s = 0;  // seconds since the epoch, UTC
    std::int64_t stored_price_cents = 0;
    // The lowest and highest price the offer has had since it was stored.
    std::int64_t low_since_stored_cents = 0;
    std::int64_t high_since_stored_cents = 0;
};

enum class AddResult { Added, AlreadyThere, UnknownOffer };

// What a search page needs besides the offers, read at one moment.
struct SearchContext {
    bool admitted = false;                 // as admit() would say
    std::vector<std::int64_t> favourites;  // the admitted account's offers, ascending
    std::int64_t catalogue_version = 0;
};

// What tells whether a copy of the catalogue taken at one version still belongs to a
// store: how many offers were not changed after that version, a sum over them of
// unchanged_offer_term, and the numbers of the offers changed after it (ascending).
struct UnchangedOffers {
    std::int64_t count = 0;
    std::int64_t sum = 0;
    std::vector<std::int64_t> changed;
};

// One offer's part of UnchangedOffers::sum, from what the store and a copy both hold.
inline std::int64_t unchanged_offer_term(std::int64_t offer_number, std::int64_t price_cents, bool withdrawn)
{
    constexpr std::int64_t prime = 2147483647;
    return ((offer_number % prime) * 48271 + (price_cents % prime) * 40503 + (withdrawn ? 1 : 0)) % prime;
}

// An offer as the search index reads it: what a result row shows and what makes it one
// product. The texts are lent by the store's row and valid only while it is visited.
struct OfferRow {
    std::int64_t offer_number = 0;
    std::string_view product_code, name, merchant, cxsj, hdxx, availability, gtin, brand, mpn;
    std::int64_t price_cents = 0;
    std::int64_t popularity = 0;
    bool withdrawn = false;
};

// Every offer at one moment, with the version it had then.
struct CatalogueState {
    std::int64_t version = 0;
    std::vector<Offer> offers;  // in offer number order
    std::vector<std::vector<PricePoint>> histories;  // each offer's, in the same order, oldest first
};

class Store {
public:
    static constexpr const char* kFileName = "hhbj-service.db";
    // Candidate names a new account is tried under before new_user gives up.
    static constexpr int kNameTries = 32;
    // How long a name the account page handed out may be bound to a password, which
    // only the address it was handed to can do; an unbound name expires after it, so
    // nobody else can take it over in between.
    static constexpr std::int64_t kBindSeconds = 10 * 60;

    explicit Store(const Clock& clock) : clock_(clock) {}
    virtual ~Store() = default;

    // Where every time the store writes (history, favourites, accounts) comes from.
    const Clock& clock() const { return clock_; }

    // A user name nobody holds yet ("hh" + 8 digits), reserved without a password for
    // the client at `address`; nullopt when kNameTries candidates in a row were taken.
    // This is the only way an account comes to exist. Names left unbound past
    // kBindSeconds are dropped here.
    virtual std::optional<std::string> new_user(const std::string& address) = 0;
    // Where candidate names come from (tests; the default draws random digits).
    virtual void set_name_source(std::function<std::string()> source) = 0;
    // True when user and password may act on the account: the account exists, and
    // the password is the bound one, or there is none yet, the name was handed to
    // `address` less than kBindSeconds ago, and this call binds it. Every refusal
    // looks the same to the caller.
    virtual bool admit(const std::string& user, const std::string& password, const std::string& address) = 0;
    virtual std::int64_t account_count() = 0;
    // admit(), the account's favourites and the catalogue version in one read.
    virtual SearchContext search_context(const std::string& user, const std::string& password,
                                         const std::string& address) = 0;

    // A number that grows whenever offers change (a price, an import), from whatever
    // process; each changed offer remembers the number its change made.
    virtual std::int64_t catalogue_version() = 0;
    virtual CatalogueState catalogue() = 0;
    // The offers changed after catalogue version `since` (every offer when since is
    // negative), in offer number order, each with its price history, oldest first, handed over one
    // at a time; returns the version they were read at.
    using OfferVisitor = std::function<void(const Offer& offer, const std::vector<PricePoint>& history)>;
    virtual std::int64_t changed_offers(std::int64_t since, const OfferVisitor& visit) = 0;
    // The same as rows that copy no text, for the search index, which reads a whole
    // catalogue at start.
    using OfferRowVisitor = std::function<void(const OfferRow& offer, const std::vector<PricePoint>& history)>;
    virtual std::int64_t changed_offer_rows(std::int64_t since, const OfferRowVisitor& visit) = 0;
    // The offers as they are now against what was read at `version`.
    virtual UnchangedOffers unchanged_offers(std::int64_t version) = 0;
    virtual std::optional<Offer> offer_by_number(std::int64_t offer_number) = 0;
    virtual std::optional<Offer> offer_by_product_code(const std::string& product_code) = 0;
    virtual std::int64_t offer_count() = 0;

    // Stored first, listed first. changed_only: only favourites whose current price
    // differs from the price they were stored with.
    virtual std::vector<Favourite> favourites(const std::string& user, bool changed_only) = 0;
    virtual AddResult add_favourite(const std::string& user, std::int64_t offer_number) = 0;
    // False when the user has no such favourite.
    virtual bool delete_favourite(const std::string& user, std::int64_t favourite_id) = 0;

    // Every price the offer has had, oldest first, the last being its current price;
    // empty for an unknown offer. A new catalogue starts with a made-up past.
    virtual std::vector<PricePoint> price_history(std::int64_t offer_number) = 0;
    // False when no offer has that code. A new price joins the history.
    virtual bool set_price(const std::string& product_code, std::int64_t cents) = 0;
    // Moves the price of about `share` (0..1) of the offers as Repricer says; the new
    // prices join the history. Returns how many prices changed. The same seed moves
    // the same prices the same way.
    virtual int reprice(double share, std::uint64_t seed) = 0;

    // One merchant's whole feed, applied in one transaction or not at all: new ids
    // become offers, changed prices join their histories, ids the feed no longer holds
    // are withdrawn. Throws FeedRefused (nothing changed) when it would withdraw too much.
    // The feed is read as it is applied; its bad entries, and ids it repeats, join its
    // problems. Also throws FeedRefused when the feed as a whole is refused
    // (FeedEntries::check_whole).
    virtual ImportOutcome import_feed(const std::string& merchant, FeedEntries& feed, const ImportOptions& options) = 0;
    ImportOutcome import_feed(const std::string& merchant, const std::vector<FeedItem>& items,
                              const ImportOptions& options)
    {
        FeedItemList list(items);
        return import_feed(merchant, list, options);
    }

    virtual void add_feedback(const std::string& contact, const std::string& message) = 0;
    virtual std::int64_t feedback_count() = 0;

protected:
    // The earliest creation time, as the stores keep it, of a name that may still be bound.
    std::string bind_cutoff_text() const;
    // Whether `password` is the one the account's password column keeps: the slow
    // hash is checked once per account and process, then remembered.
    bool password_fits(const std::string& user, const std::string& stored, const std::string& password)
    {
        return verified_.matches(user, stored, password);
    }
    // The column's text for a password being bound, remembered as right.
    std::string stored_password(const std::string& user, const std::string& password);

private:
    const Clock& clock_;
    VerifiedPasswords verified_;
};

// What a new store starts with: the built-in catalogue, or nothing (offers come from feeds).
enum class FirstCatalogue { BuiltIn, None };

// The store of a data folder, created (with the built-in catalogue) when missing.
// The clock must outlive the store.
std::unique_ptr<Store> open_store(const std::filesystem::path& data_dir, const Clock& clock = system_clock());
// With `database` empty, the same; otherwise the PostgreSQL database it names (a libpq
// connection string or a postgresql:// URI), whose tables are created and seeded when
// missing.
std::unique_ptr<Store> open_store(const std::filesystem::path& data_dir, const std::string& database,
                                  const Clock& clock = system_clock(),
                                  FirstCatalogue first = FirstCatalogue::BuiltIn);

// A candidate name for a new account: "hh" and 8 random digits.
std::string random_account_name();

} // namespace hh::service
