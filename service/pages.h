#pragma once
// The markup of every page, in UTF-8 (the server converts it to GBK on the way out).
//
// Pages the client reads are framed for its line reader: upper-case tags, rows and
// cells written without white space between them (the client's serializer puts each
// row tag and each cell on a line of its own), a plain "<TR>" only on rows it must
// read, and an attribute on every other row.
#include "service/offer.h"
#include "service/store.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace hh::service {

// host: the authority the request came in on ("127.0.0.1:18080"), over HTTPS with its
// scheme ("https://127.0.0.1:18443"); absolute addresses in pages are built on it so
// they work on whatever address the service answers.
std::string thumbnail_url(const std::string& host, const std::string& product_code);
std::string large_picture_url(const std::string& host, const std::string& product_code);
std::string product_link(const std::string& host, const std::string& product_code);
std::string comparison_url(const std::string& host, const std::string& name);

std::string random_user_page(const std::string& user);
// No account now (too many from one address, or no free name found): the body is
// empty, so a client that takes whatever follows "<BODY>" finds no name in it.
std::string account_refused_page();
std::string version_page(const std::string& ver_text);

// The search page, written straight in GBK: the hits, and in its heading how many
// offers match in all (`total`, more than the hits when the page is bounded). Encoding
// the rows is most of what the page costs, so each offer's row is encoded once and kept
// while the offer stays as it was; a request only joins the kept rows with its host and
// the account's favourite marks. At most kMaxKeptRows rows are kept.
class SearchPageWriter {
public:
    static constexpr std::size_t kMaxKeptRows = 20'000;

    std::string page(const std::string& host, const std::string& word, const std::vector<SearchHit>& hits,
                     std::int64_t total);

private:
    struct Row {
        Offer source;
        int merchants = 0;
        // GBK pieces of the row, joined by "http://" + host.
        std::array<std::string, 4> pieces;
    };
    static std::shared_ptr<const Row> encode(const Offer& source, int merchants);

    std::shared_mutex mutex_;
    std::unordered_map<std::int64_t, std::shared_ptr<const Row>> rows_;
};
std::string favourites_page(const std::string& host, const std::string& user, bool changed_only,
                            const std::vector<Favourite>& favourites);
std::string favourites_refused_page();
// One offer's prices, oldest first: a row per price with its time and the price. An
// unknown offer (nullopt) gets the same page with an empty table.
std::string price_history_page(const std::optional<Offer>& offer, const std::vector<PricePoint>& points);
// ok false: reason says why.
std::string op_fav_page(bool ok, const std::string& reason);
std::string comparison_page(const std::string& host, const std::string& name, const std::vector<SearchHit>& same,
                            const std::string& keyword, const std::vector<SearchHit>& related);
std::string home_page(const std::string& host);
std::string contact_page(bool thanked);
// Feedback not taken, and why: too long, too many from one address (wait_s: when to try
// again), or the store holds all it will keep.
enum class FeedbackRefusal { TooLong, TooOften, Full };
std::string feedback_refused_page(FeedbackRefusal why, std::size_t max_bytes, long long wait_s);
std::string item_page(const std::string& host, const Offer& offer);
std::string not_found_page(const std::string& path);
std::string error_page(const std::string& message);
// A request the service does not read: 400, 405, 408, 413 or 431.
std::string refused_page(int status);

} // namespace hh::service
