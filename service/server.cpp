#include "service/server.h"

#include "service/account_limiter.h"
#include "service/catalogue.h"
#include "service/gbk.h"
#include "service/http_server.h"
#include "service/feed_pictures.h"
#include "service/kept_search_pages.h"
#include "service/offer_index.h"
#include "service/pages.h"
#include "service/pictures.h"
#include "service/sqlite_db.h"  // DbError
#include "service/store.h"
#include "service/tls_context.h"

#include "platform/redaction.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <httplib.h>
#include <optional>
#include <stdexcept>
#include <thread>

namespace hh::service {
namespace {

constexpr const char* kHtmlType = "text/html; charset=GBK";

// A query value as UTF-8; missing parameters read as empty.
std::string param(const httplib::Request& req, const char* name)
{
    return query_text(req.get_param_value(name));
}

bool plausible_host(const std::string& host)
{
    if (host.empty() || host.size() > 255)
        return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok)
            return false;
    }
    return true;
}

std::string trim_blanks(std::string text)
{
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Whole decimal number, or nullopt.
std::optional<std::int64_t> whole_number(const std::string& text)
{
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Clients that keep a product name as their page showed it send "&amp;" for "&".
std::string unescape_basic(std::string text)
{
    static const std::pair<const char*, const char*> refs[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}};
    for (const auto& [from, to] : refs) {
        const std::string f(from);
        for (size_t pos = text.find(f); pos != std::string::npos; pos = text.find(f, pos + 1))
            text.replace(pos, f.size(), to);
    }
    return text;
}

void send_page(httplib::Response& res, const std::string& html, int status = 200)
{
    res.status = status;
    res.set_content(utf8_to_gbk_html(html), kHtmlType);
}

} // namespace

struct Server::Impl {
    Store& store;
    LogSink log;
    ServiceLimits limits;
    HttpServer http;
    AccountLimiter accounts;
    AccountLimiter feedback;   // the same rule, counting messages instead of accounts
    OfferIndex offers;
    SearchPageWriter search_pages;
    KeptSearchPages kept_pages;
    PictureCache pictures;
    std::filesystem::path kept_pictures_dir;  // empty: drawn pictures only
    std::thread listener;
    std::thread index_writer;  // writes the index read from the store, once at start
    std::atomic_bool stopping{false};
    std::atomic_bool listen_returned{false};
    std::function<void()> failure;
    std::string fallback_host;
    bool tls = false;

    Impl(Store& s, LogSink sink, const ServiceLimits& l)
        : store(s), log(std::move(sink)), limits(l),
          http(limits, log, [](int status) { return utf8_to_gbk_html(refused_page(status)); }),
          accounts(limits.new_accounts_burst, limits.new_account_interval),
          feedback(limits.feedback_burst, limits.feedback_interval), offers(s)
    {
    }

    // A file that cannot be written costs the next start its time, nothing else.
    void keep_index()
    {
        try {
            offers.save();
        } catch (const std::exception& e) {
            log(std::string("the search index was not kept: ") + e.what());
        }
    }

    std::string host_of(const httplib::Request& req) const
    {
        // Over HTTPS the scheme comes along, so the pages' own addresses keep to it.
        const std::string host = req.get_header_value("Host");
        return (tls ? "https://" : "") + (plausible_host(host) ? host : fallback_host);
    }

    // Wraps a handler so a failure answers with a 500 page instead of dropping the request.
    httplib::Server::Handler guarded(std::function<void(const httplib::Request&, httplib::Response&)> handler)
    {
        return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
            try {
                handler(req, res);
            } catch (const DbUnavailable& e) {
                // The database is out of reach or busy past its bound: the request is
                // answered at once rather than held, and may be tried again soon.
                res.set_header("Retry-After", "10");
                send_page(res, error_page(std::string("数据库暂时无法访问，请稍后再试。(") + e.what() + ")"), 503);
            } catch (const std::exception& e) {
                send_page(res, error_page(e.what()), 500);
            }
        };
    }

    void routes();
    void random_user(const httplib::Request& req, httplib::Response& res);
    void list_all(const httplib::Request& req, httplib::Response& res);
    void list_favourites(const httplib::Request& req, httplib::Response& res);
    void op_fav(const httplib::Request& req, httplib::Response& res);
    void price_history(const httplib::Request& req, httplib::Response& res);
    void comparison(const httplib::Request& req, httplib::Response& res);
    void contact(const httplib::Request& req, httplib::Response& res);
    void item(const httplib::Request& req, httplib::Response& res);
    void picture(const httplib::Request& req, httplib::Response& res);
};

void Server::Impl::routes()
{
    // The library's default also sets SO_REUSEPORT, which would let a second service
    // share a busy port silently; a busy port must make start() fail instead.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Requests this service does not read are answered before anything is routed.
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const int status = HttpServer::refusal(req, limits);
        if (status == 0)
            return httplib::Server::HandlerResponse::Unhandled;
        if (status == 405)
            res.set_header("Allow", "GET, HEAD");
        send_page(res, refused_page(status), status);
        return httplib::Server::HandlerResponse::Handled;
    });
    http.Get("/RandomUser.aspx", guarded([this](const auto& req, auto& res) { random_user(req, res); }));
    http.Get(R"(/Ver/Ver(.*)\.html)", guarded([](const auto& req, auto& res) {
        send_page(res, version_page(query_text(req.matches[1].str())));
    }));
    http.Get("/ListAll.aspx", guarded([this](const auto& req, auto& res) { list_all(req, res); }));
    http.Get("/ListAllMyFav.aspx", guarded([this](const auto& req, auto& res) { list_favourites(req, res); }));
    http.Get("/OpFav.aspx", guarded([this](const auto& req, auto& res) { op_fav(req, res); }));
    http.Get("/PriceHistory.aspx", guarded([this](const auto& req, auto& res) { price_history(req, res); }));
    http.Get("/list.aspx", guarded([this](const auto& req, auto& res) { comparison(req, res); }));
    http.Get("/", guarded([this](const auto& req, auto& res) { send_page(res, home_page(host_of(req))); }));
    http.Get("/contact.html", guarded([this](const auto& req, auto& res) { contact(req, res); }));
    http.Get(R"(/item/([A-Za-z0-9]+)\.html)", guarded([this](const auto& req, auto& res) { item(req, res); }));
    http.Get(R"(/pic/([A-Za-z0-9]+?)(_big)?\.jpg)", guarded([this](const auto& req, auto& res) { picture(req, res); }));

    // Unrouted paths and bare error statuses get a page of their own; handlers that
    // already wrote one keep it.
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 404)
            send_page(res, not_found_page(req.path), 404);
        else
            send_page(res, error_page("HTTP " + std::to_string(res.status)), res.status);
        return httplib::Server::HandlerResponse::Handled;
    }));
    http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        // The account's password travels in the query: the journal must not keep it.
        log(req.method + " " + redact_secrets(req.target) + " " + std::to_string(res.status));
    });
}

void Server::Impl::random_user(const httplib::Request& req, httplib::Response& res)
{
    const auto wait = accounts.take(req.remote_addr, AccountLimiter::Clock::now());
    if (wait.count() > 0) {
        res.set_header("Retry-After", std::to_string(std::chrono::ceil<std::chrono::seconds>(wait).count()));
        send_page(res, account_refused_page(), 429);
        return;
    }
    const auto name = store.new_user(req.remote_addr);
    if (!name) {
        send_page(res, account_refused_page(), 503);
        return;
    }
    send_page(res, random_user_page(*name));
}

void Server::Impl::list_all(const httplib::Request& req, httplib::Response& res)
{
    // Blanks around a word only ever come from a careless sender; a word of blanks finds nothing.
    const std::string word = trim_blanks(param(req, "word"));
    const std::string user = param(req, "u");
    const std::string password = param(req, "p");
    // Anyone may search; only an admitted account sees its favourites marked.
    const SearchContext context = store.search_context(user, password, req.remote_addr);
    const std::string host = host_of(req);
    const std::uint64_t generation = offers.ready(context);
    if (const auto kept = kept_pages.find(host, word, generation, store.clock().now_s(), context.favourites)) {
        res.set_content(kept->body, kHtmlType);
        return;
    }
    const SearchResult found = offers.search(word, context, limits.search_page_offers);
    std::string page = search_pages.page(host, word, found.hits, found.total);
    res.set_content(page, kHtmlType);
    if (std::none_of(found.hits.begin(), found.hits.end(), [](const SearchHit& hit) { return hit.favourite; })) {
        KeptSearchPages::Page keep{found.generation, found.marks_until_s, {}, std::move(page)};
        for (const auto& hit : found.hits)
            keep.offers.push_back(hit.offer->offer_number);
        kept_pages.keep(host, word, std::move(keep));
    }
}

void Server::Impl::list_favourites(const httplib::Request& req, httplib::Response& res)
{
    const std::string user = param(req, "u");
    if (!store.admit(user, param(req, "p"), req.remote_addr)) {
        send_page(res, favourites_refused_page());
        return;
    }
    const bool changed_only = param(req, "d") == "down";
    send_page(res, favourites_page(host_of(req), user, changed_only, store.favourites(user, changed_only)));
}

void Server::Impl::op_fav(const httplib::Request& req, httplib::Response& res)
{
    const std::string user = param(req, "u");
    const std::string password = param(req, "p");
    const std::string offer = param(req, "i");
    const std::string favourite = param(req, "uf");
    auto answer = [&](bool ok, const std::string& reason) { send_page(res, op_fav_page(ok, reason)); };

    if (user.empty() || password.empty() || (offer.empty() && favourite.empty()))
        return answer(false, "missing values");
    if (!store.admit(user, password, req.remote_addr))
        return answer(false, "refused account");
    if (!offer.empty()) {
        const auto offer_number = whole_number(offer);
        if (!offer_number || store.add_favourite(user, *offer_number) == AddResult::UnknownOffer)
            return answer(false, "unknown offer");
        return answer(true, {});
    }
    const auto favourite_id = whole_number(trim_blanks(favourite));
    if (!favourite_id || !store.delete_favourite(user, *favourite_id))
        return answer(false, "unknown favourite");
    answer(true, {});
}

void Server::Impl::price_history(const httplib::Request& req, httplib::Response& res)
{
    // A number that is no offer's, or no number at all, gets the empty table.
    const auto offer_number = whole_number(trim_blanks(param(req, "i")));
    const auto offer = offer_number ? store.offer_by_number(*offer_number) : std::nullopt;
    send_page(res, price_history_page(offer, offer ? store.price_history(*offer_number) : std::vector<PricePoint>{}));
}

void Server::Impl::comparison(const httplib::Request& req, httplib::Response& res)
{
    const std::string name = unescape_basic(param(req, "k"));
    // Offers of the same product count as the same, whatever their merchants call it.
    const std::size_t bound = limits.search_page_offers;
    const std::vector<SearchHit> same = offers.with_same_products(offers.search(name, bound).hits, bound);
    const std::string keyword = keyword_in(name);
    std::vector<SearchHit> related;
    if (!keyword.empty()) {
        for (auto& hit : offers.search(keyword, bound).hits) {
            const bool listed = std::any_of(same.begin(), same.end(),
                                            [&](const SearchHit& s) { return s.offer->offer_number == hit.offer->offer_number; });
            if (!listed)
                related.push_back(std::move(hit));
        }
    }
    send_page(res, comparison_page(host_of(req), name, same, keyword, related));
}

void Server::Impl::contact(const httplib::Request& req, httplib::Response& res)
{
    const std::string message = param(req, "msg");
    if (message.empty()) {
        send_page(res, contact_page(false));
        return;
    }
    const std::string contact_text = param(req, "contact");
    if (message.size() + contact_text.size() > limits.max_feedback_bytes) {
        send_page(res, feedback_refused_page(FeedbackRefusal::TooLong, limits.max_feedback_bytes, 0), 413);
        return;
    }
    const auto wait = feedback.take(req.remote_addr, AccountLimiter::Clock::now());
    if (wait.count() > 0) {
        const long long wait_s = std::chrono::ceil<std::chrono::seconds>(wait).count();
        res.set_header("Retry-After", std::to_string(wait_s));
        send_page(res, feedback_refused_page(FeedbackRefusal::TooOften, limits.max_feedback_bytes, wait_s), 429);
        return;
    }
    if (store.feedback_count() >= limits.max_feedback_total) {
        send_page(res, feedback_refused_page(FeedbackRefusal::Full, limits.max_feedback_bytes, 0), 503);
        return;
    }
    store.add_feedback(contact_text, message);
    send_page(res, contact_page(true));
}

void Server::Impl::item(const httplib::Request& req, httplib::Response& res)
{
    const auto offer = store.offer_by_product_code(req.matches[1].str());
    if (!offer) {
        send_page(res, not_found_page(req.path), 404);
        return;
    }
    // A merchant's offer is bought on the merchant's own page.
    if (!offer->link.empty() && !offer->withdrawn) {
        res.set_redirect(offer->link, 302);
        return;
    }
    send_page(res, item_page(host_of(req), *offer));
}

void Server::Impl::picture(const httplib::Request& req, httplib::Response& res)
{
    const std::string product_code = req.matches[1].str();
    if (!store.offer_by_product_code(product_code)) {
        send_page(res, not_found_page(req.path), 404);
        return;
    }
    if (!kept_pictures_dir.empty()) {
        if (auto kept = kept_picture(kept_pictures_dir, product_code, req.matches[2].matched)) {
            res.set_content(std::move(*kept), "image/jpeg");
            return;
        }
    }
    res.set_content(pictures.get(product_code, req.matches[2].matched), "image/jpeg");
}

Server::Server(Store& store, LogSink log, const ServiceLimits& limits)
{
    if (!log) {
        log = [](const std::string& line) {
            // One write per line, so lines of parallel requests do not interleave.
            std::fputs((line + "\n").c_str(), stderr);
        };
    }
    impl_ = std::make_unique<Impl>(store, std::move(log), limits);
    impl_->routes();
}

void Server::serve_tls(std::shared_ptr<const TlsContext> tls)
{
    impl_->tls = tls != nullptr;
    impl_->http.use_tls(std::move(tls));
}

void Server::serve_kept_pictures(const std::filesystem::path& data_dir)
{
    impl_->kept_pictures_dir = data_dir;
}

Server::~Server()
{
    stop();
}

void Server::on_failure(std::function<void()> handler)
{
    impl_->failure = std::move(handler);
}

int Server::start(const std::string& host, int port)
{
    if (impl_->listener.joinable())
        throw std::logic_error("the server is already started");
    if (port < 0 || port > 65535)
        throw std::invalid_argument("port out of range: " + std::to_string(port));
    int bound = port;
    if (port == 0)
        bound = impl_->http.bind_to_any_port(host);
    else if (!impl_->http.bind_to_port(host, port))
        bound = -1;
    if (bound <= 0)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    // The whole catalogue is read before the first request, which then never waits for it.
    impl_->offers.load();
    if (!impl_->offers.loaded_from_file()) {
        // So the next start need not read and cut every name again; searches go on
        // meanwhile.
        impl_->index_writer = std::thread([impl = impl_.get()] { impl->keep_index(); });
    }
    impl_->http.widen_backlog();
    impl_->fallback_host = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(bound);
    impl_->listener = std::thread([impl = impl_.get()] {
        // OpenSSL writes to the socket with write(), which raises SIGPIPE when the client
        // has gone; blocked here, it is blocked on every thread serving connections, and
        // the write just fails.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        try {
            impl->http.listen_after_bind();
        } catch (const std::exception& e) {
            impl->log(std::string("listening failed: ") + e.what());
        }
        impl->listen_returned = true;
        if (!impl->stopping && impl->failure)
            impl->failure();
    });
    // stop() is only heard once the accept loop runs.
    while (!impl_->http.is_running() && !impl_->listen_returned)
        std::this_thread::yield();
    return bound;
}

void Server::stop()
{
    if (impl_->index_writer.joinable())
        impl_->index_writer.join();
    if (!impl_->listener.joinable())
        return;
    impl_->stopping = true;
    impl_->http.stop();
    impl_->listener.join();
    impl_->keep_index();
}

void Server::keep_index_in(const std::filesystem::path& file)
{
    impl_->offers.keep_in(file);
}

} // namespace hh::service
