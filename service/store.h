#pragma once
// The service's own data: offers, accounts, favourites and feedback, in one SQLite
// file in the data folder. One Store may be used from many threads at once.
#include "service/offer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hh::service {

class Connection;

struct SearchHit {
    Offer offer;
    bool favourite = false;
};

struct Favourite {
    std::int64_t ufid = 0;
    std::string user;
    Offer offer;                 // with its current price
    std::string stored_at;       // "YYYY-MM-DD HH:MM:SS", local time
    std::int64_t stored_price_cents = 0;
};

enum class AddResult { Added, AlreadyThere, UnknownOffer };

class Store {
public:
    static constexpr const char* kFileName = "hhbj-service.db";

    // Creates the folder and the file when missing and seeds an empty file with the
    // built-in catalogue.
    explicit Store(const std::filesystem::path& data_dir);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Candidate names a new account is tried under before new_user gives up.
    static constexpr int kNameTries = 32;

    // A user name nobody holds yet ("hh" + 8 digits), reserved without a password;
    // nullopt when kNameTries candidates in a row were taken. This is the only way
    // an account comes to exist.
    std::optional<std::string> new_user();
    // Where candidate names come from (tests; the default draws random digits).
    void set_name_source(std::function<std::string()> source);
    // True when user and password may act on the account: the account exists, and
    // the password is the bound one, or there is none yet and this call binds it.
    bool admit(const std::string& user, const std::string& password);
    std::int64_t account_count();

    // Offers whose name contains the word (Latin letters in any case), cheapest first.
    // favourites_of: an admitted user whose favourites get marked, or empty.
    std::vector<SearchHit> search(const std::string& word, const std::string& favourites_of = {});
    std::optional<Offer> offer_by_bh(std::int64_t bh);
    std::optional<Offer> offer_by_cph(const std::string& cph);
    std::int64_t offer_count();

    // Stored first, listed first. changed_only: only favourites whose current price
    // differs from the price they were stored with.
    std::vector<Favourite> favourites(const std::string& user, bool changed_only);
    AddResult add_favourite(const std::string& user, std::int64_t bh);
    // False when the user has no such favourite.
    bool delete_favourite(const std::string& user, std::int64_t ufid);

    // False when no offer has that code.
    bool set_price(const std::string& cph, std::int64_t cents);
    // Moves the price of about `share` (0..1) of the offers up or down by up to 30 %,
    // never below 0.01; returns how many prices changed.
    int reprice(double share, std::uint64_t seed);

    void add_feedback(const std::string& contact, const std::string& message);
    std::int64_t feedback_count();

private:
    void create_schema();
    void seed_when_empty();

    std::mutex mutex_;
    std::unique_ptr<Connection> db_;
    std::function<std::string()> name_source_;
};

// The current local time as "YYYY-MM-DD HH:MM:SS".
std::string local_time_text();

} // namespace hh::service
