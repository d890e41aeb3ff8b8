// The search page at scale. OFFERS offers from ten merchants are imported into the
// service's SQLite store; then, in one run:
//  - how long hhbj-service takes to serve its first search page, and its resident memory;
//  - the search page under 50 loopback clients for a rare word, a common word and a
//    three-character word (rate, p99, memory), against SQLite FTS5 with the trigram
//    tokenizer on the same names answering the same question (how many match, and the
//    cheapest 200 of them), 50 threads with a connection each, and the ratio; then the
//    same with every request a word not asked before, which no kept page answers;
//  - the page's p99 while `hhbj-service import` replaces one merchant's prices;
//  - the service's memory over repeated imports, each applied to its index in place.
//
//   bench_search_page [OFFERS [SECONDS]]    (defaults: 1000000 offers, 10 s a measure)
//
// Only the start, of one or more builds of the service taken in turn on one store, so
// a before and an after meet the same machine load: each round starts every build from
// the store (no index file) and then from the index file that start wrote.
//
//   bench_search_page starts OFFERS ROUNDS SERVICE...
//
// Only the words never asked before, the same way: each round starts every build from
// the index file and runs the 50 clients for SECONDS.
//
//   bench_search_page distinct OFFERS SECONDS ROUNDS SERVICE...
//
// HHBJ_BENCH_DATA=DIR keeps the store written there and reuses it in the next run.
#include "load_clients.h"
#include "search_names.h"
#include "service_process.h"

#include "service/gbk.h"
#include "service/store.h"

#include <sys/wait.h>
#include <spawn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;
using namespace hh::bench::search_names;
using hh::bench::hammer;
using hh::bench::hammer_for;
using hh::bench::kClients;
using hh::bench::Fd;
using hh::bench::Load;

std::vector<hh::service::FeedItem> feed_items(long per_merchant, int m, int round)
{
    std::vector<hh::service::FeedItem> items;
    items.reserve(size_t(per_merchant));
    for (long k = 0; k < per_merchant; ++k) {
        hh::service::FeedItem i;
        i.id = "P" + std::to_string(k);
        i.title = name_of(k, m);
        i.link = "https://" + merchant_name(m) + ".example.com/p/" + std::to_string(k);
        i.price_cents = price_of(k, m, round);
        i.availability = "in_stock";
        i.brand = kBrands[k % 24];
        i.mpn = model_of(k);
        items.push_back(std::move(i));
    }
    return items;
}

void write_feed(const std::filesystem::path& file, long per_merchant, int m, int round)
{
    std::ofstream out(file, std::ios::binary);
    out << "id\ttitle\tlink\tprice\tavailability\tbrand\tmpn\n";
    for (const auto& i : feed_items(per_merchant, m, round))
        out << i.id << "\t" << i.title << "\t" << i.link << "\t" << i.price_cents / 100 << "." << (i.price_cents % 100) / 10
            << i.price_cents % 10 << " CNY\t" << i.availability << "\t" << i.brand << "\t" << i.mpn << "\n";
}

// Runs argv with its output thrown away; returns its exit status.
int run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string search_path(const std::string& word)
{
    return "/ListAll.aspx?word=" + hh::service::percent_encode(hh::service::utf8_to_gbk(word));
}

std::function<std::function<bool()>(int)> service_clients(int port, const std::string& word)
{
    return [port, path = search_path(word)](int) -> std::function<bool()> {
        auto client = std::shared_ptr<httplib::Client>(hh::bench::keep_alive_client(port));
        return [client, path] {
            const auto res = client->Get(path);
            return res && res->status == 200;
        };
    };
}

// Each client asks the next word of the distinct list, shared by all of them.
std::function<std::function<bool()>(int)> distinct_clients(int port, long per_merchant, std::atomic_long& next)
{
    return [port, per_merchant, &next](int) -> std::function<bool()> {
        auto client = std::shared_ptr<httplib::Client>(hh::bench::keep_alive_client(port));
        return [client, per_merchant, &next] {
            const auto res = client->Get(search_path(distinct_word(next++, per_merchant)));
            return res && res->status == 200;
        };
    };
}

// The FTS5 peer's figures, from its own program run in `mode` ("search" and a word, or
// "distinct" and the words per merchant): rate, p50, p99, failures.
Load peer_search(const std::string& peer, const std::filesystem::path& file, double seconds, const std::string& mode,
                 const std::string& word)
{
    Load load;
    const std::vector<std::string> argv = {peer, mode, file.string(), std::to_string(seconds), word};
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return load;
    hh::bench::Fd read_end(out[0]), write_end(out[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, read_end.get());
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(write_end.release());
    if (rc != 0)
        return load;
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(read_end.get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    int status = 0;
    waitpid(pid, &status, 0);
    double rate = 0;
    if (std::sscanf(text.c_str(), "%lf %lf %lf %ld", &rate, &load.p50_ms, &load.p99_ms, &load.failures) != 4)
        load.failures = 1;
    // As a rate over one second, which is all rate() needs.
    load.seconds = 1;
    load.requests = long(rate);
    return load;
}

double since_s(Steady::time_point start)
{
    return std::chrono::duration<double>(Steady::now() - start).count();
}

std::string load_average()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Writes the bench's catalogue into a new SQLite data folder, unless the one named by
// HHBJ_BENCH_DATA holds it already.
void write_store(const std::filesystem::path& data, long per_merchant)
{
    if (std::filesystem::exists(data / hh::service::Store::kFileName)) {
        std::printf("  store kept from an earlier run: %s\n", data.c_str());
        return;
    }
    const auto start = Steady::now();
    auto store = hh::service::open_store(data, "", hh::system_clock(), hh::service::FirstCatalogue::None);
    for (int m = 0; m < kMerchants; ++m)
        store->import_feed(merchant_name(m), feed_items(per_merchant, m, 0), {});
    std::printf("  store written by import_feed: %.1f s\n", since_s(start));
}

struct Started {
    std::unique_ptr<hh::bench::ServiceProcess> server;
    bool answered = false;
};

// Starts the service on the folder, asks its first page, and prints how long both took.
Started start_service(const std::string& service, const std::filesystem::path& data, long offers, const char* what)
{
    const auto start = Steady::now();
    Started s;
    s.server = std::make_unique<hh::bench::ServiceProcess>(service, std::vector<std::string>{"--data", data.string()});
    const double listening = since_s(start);
    auto client = hh::bench::keep_alive_client(s.server->port());
    const auto answer = client->Get(search_path("蓝牙耳机"));
    const double answered = since_s(start);
    s.answered = answer && answer->status == 200;
    const double resident = s.server->resident_mb();
    std::printf("  start, %s: listening after %.2f s, first page after %.2f s, %.1f s processor; resident %.0f MB "
                "(%.0f bytes an offer)\n",
                what, listening, answered, s.server->cpu_seconds(), resident, resident * 1048576.0 / double(offers));
    return s;
}

// Waits up to 90 s for the index file a start from the store writes.
bool index_file_written(const std::filesystem::path& file)
{
    for (const auto deadline = Steady::now() + std::chrono::seconds(90);
         !std::filesystem::exists(file) && Steady::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return std::filesystem::exists(file);
}

// The store of the two modes that take builds in turn, OFFERS rounded to whole merchants:
// HHBJ_BENCH_DATA keeps its folder between runs (writing 1M offers takes minutes);
// otherwise a folder of this run, removed at the end.
struct BenchData {
    explicit BenchData(const char* offers_argument)
        : per_merchant(std::stol(offers_argument) / kMerchants), offers(per_merchant * kMerchants)
    {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
    }
    void write() const { write_store(folder, per_merchant); }

    long per_merchant;
    long offers;
    const char* kept = std::getenv("HHBJ_BENCH_DATA");
    std::filesystem::path own =
        std::filesystem::temp_directory_path() / ("bench_search_page_" + std::to_string(getpid()));
    std::filesystem::path folder = kept ? std::filesystem::path(kept) : own / "data";

    BenchData(const BenchData&) = delete;
    BenchData& operator=(const BenchData&) = delete;
    ~BenchData()
    {
        std::error_code ignored;
        if (!kept)
            std::filesystem::remove_all(own, ignored);
    }
};

// The "starts" mode: see the head of this file.
int compare_starts(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_search_page starts OFFERS ROUNDS SERVICE...\n");
        return 2;
    }
    const BenchData store(argv[2]);
    const long offers = store.offers;
    const auto& data = store.folder;
    const int rounds = std::stoi(argv[3]);
    std::printf("starts, %ld offers from %d merchants, %d rounds\n", offers, kMerchants, rounds);
    store.write();
    const auto file = data / "hhbj-service.index";
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int b = 4; b < argc; ++b) {
            std::printf("  %s (load %s)\n", argv[b], load_average().c_str());
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
            auto started = start_service(argv[b], data, offers, "the index read from the store");
            failures += !started.answered;
            if (!index_file_written(file)) {
                std::printf("  no index file was written\n");
                continue;
            }
            started.server.reset();
            started = start_service(argv[b], data, offers, "the index read from its file");
            failures += !started.answered;
        }
    }
    std::printf("  load at the end %s\n", load_average().c_str());
    return failures == 0 ? 0 : 1;
}

// The "distinct" mode: see the head of this file.
int compare_distinct(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: bench_search_page distinct OFFERS SECONDS ROUNDS SERVICE...\n");
        return 2;
    }
    const BenchData store(argv[2]);
    const long per_merchant = store.per_merchant;
    const long offers = store.offers;
    const auto& data = store.folder;
    const double seconds = std::stod(argv[3]);
    const int rounds = std::stoi(argv[4]);
    std::printf("distinct words, %ld offers from %d merchants, %d loopback clients, %.0f s, %d rounds\n", offers,
                kMerchants, kClients, seconds, rounds);
    store.write();
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int b = 5; b < argc; ++b) {
            auto started = start_service(argv[b], data, offers, "for the distinct words");
            failures += !started.answered;
            // The first start on a folder writes its file; the measure waits for it, so
            // no build's figures include the writing.
            index_file_written(data / "hhbj-service.index");
            const std::string load = load_average();
            std::atomic_long next{0};
            const Load ours = hammer_for(seconds, distinct_clients(started.server->port(), per_merchant, next));
            failures += int(ours.failures);
            std::printf("  %s (load %s): %8.0f pages/s, p50 %6.1f ms, p99 %6.1f ms, %ld asked (%ld failed)\n", argv[b],
                        load.c_str(), ours.rate(), ours.p50_ms, ours.p99_ms, next.load(), ours.failures);
        }
    }
    std::printf("  load at the end %s\n", load_average().c_str());
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "starts")
        return compare_starts(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "distinct")
        return compare_distinct(argc, argv);
    // A line at a time, so a long run shows how far it is.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const long offers = argc > 1 ? std::stol(argv[1]) : 1000000;
    const double seconds = argc > 2 ? std::stod(argv[2]) : 10.0;
    const long per_merchant = offers / kMerchants;
    const auto dir = std::filesystem::temp_directory_path() / ("bench_search_page_" + std::to_string(getpid()));
    const auto data = dir / "data";
    const auto peer_file = dir / "peer.db";
    std::filesystem::create_directories(dir);
    const std::string service = hh::bench::service_beside_this_program();

    std::printf("search page, %ld offers from %d merchants, %d loopback clients, %.0f s a measure\n",
                per_merchant * kMerchants, kMerchants, kClients, seconds);
    write_store(data, per_merchant);
    const std::string peer_program = (std::filesystem::path(service).parent_path() / "bench_fts_peer").string();
    {
        const auto start = Steady::now();
        if (run({peer_program, "build", peer_file.string(), std::to_string(per_merchant)}) != 0) {
            std::printf("  the FTS5 peer could not be written\n");
            return 1;
        }
        std::printf("  FTS5 trigram peer written: %.1f s, %.0f MB on disk\n", since_s(start),
                    double(std::filesystem::file_size(peer_file)) / 1e6);
    }

    int failures = 0;
    const auto start_service = [&](const char* what) {
        auto started = ::start_service(service, data, offers, what);
        failures += !started.answered;
        return std::move(started.server);
    };
    {
        // The first start reads the store and then writes the index to its file, which
        // the next start reads instead.
        auto server = start_service("the index read from the store");
        if (index_file_written(data / "hhbj-service.index")) {
            server.reset();
            server = start_service("the index read from its file");
        } else {
            // A service that does not keep its index (one built before it did).
            std::printf("  no index file was written\n");
        }
        auto first = hh::bench::keep_alive_client(server->port());

        struct Word {
            const char* what;
            std::string text;
        };
        const Word words[] = {{"rare word", model_of(per_merchant / 2)},
                              {"common word", "蓝牙耳机"},
                              {"three-character word", "送贴膜"}};
        for (const auto& word : words) {
            const Load ours = hammer_for(seconds, service_clients(server->port(), word.text));
            const Load peer = peer_search(peer_program, peer_file, seconds, "search", word.text);
            failures += int(ours.failures + peer.failures);
            std::printf("  %s \"%s\":\n", word.what, word.text.c_str());
            std::printf("    hhbj-service page: %8.0f pages/s, p50 %6.1f ms, p99 %6.1f ms, resident %.0f MB (%ld failed)\n",
                        ours.rate(), ours.p50_ms, ours.p99_ms, server->resident_mb(), ours.failures);
            std::printf("    FTS5 trigram:      %8.0f answers/s, p50 %6.1f ms, p99 %6.1f ms (%ld failed)\n", peer.rate(),
                        peer.p50_ms, peer.p99_ms, peer.failures);
            std::printf("    ratio (service / FTS5): rate %.2f, p99 %.2f\n", ours.rate() / peer.rate(),
                        ours.p99_ms / peer.p99_ms);
        }

        {
            // Words never asked before: neither a kept page nor a kept search answers.
            std::atomic_long next{0};
            const Load ours = hammer_for(seconds, distinct_clients(server->port(), per_merchant, next));
            const long asked = next.load();
            const Load peer = peer_search(peer_program, peer_file, seconds, "distinct", std::to_string(per_merchant));
            failures += int(ours.failures + peer.failures);
            std::printf("  distinct words (%ld asked, %s; 90%% a kind and a model code, 9%% seven characters of one, "
                        "1%% six):\n",
                        asked, asked > per_merchant ? "some twice" : "none twice");
            std::printf("    hhbj-service page: %8.0f pages/s, p50 %6.1f ms, p99 %6.1f ms, resident %.0f MB (%ld failed)\n",
                        ours.rate(), ours.p50_ms, ours.p99_ms, server->resident_mb(), ours.failures);
            std::printf("    FTS5 trigram:      %8.0f answers/s, p50 %6.1f ms, p99 %6.1f ms (%ld failed)\n", peer.rate(),
                        peer.p50_ms, peer.p99_ms, peer.failures);
            std::printf("    ratio (service / FTS5): rate %.2f, p99 %.2f\n", ours.rate() / peer.rate(),
                        ours.p99_ms / peer.p99_ms);
        }

        // One merchant's feed with every price moved, imported by another process while
        // the clients search; measured until the service has applied it.
        const auto feed = dir / "feed.tsv";
        write_feed(feed, per_merchant, 0, 1);
        std::atomic_bool stop{false};
        std::atomic<double> import_s{0};
        std::atomic_int import_status{-1};
        std::thread importer([&] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const auto began = Steady::now();
            import_status = run({service, "import", "--merchant", merchant_name(0), "--data", data.string(), feed.string()});
            import_s = since_s(began);
            // Room for the next pages to find the new version and apply it.
            std::this_thread::sleep_for(std::chrono::seconds(3));
            stop = true;
        });
        const Load during = hammer(service_clients(server->port(), "蓝牙耳机"), stop);
        importer.join();
        failures += int(during.failures) + (import_status != 0);
        std::printf("  while importing %ld changed prices (%.1f s, exit %d) and applying them: common word p50 %.1f ms, "
                    "p99 %.1f ms, %.0f pages/s, resident %.0f MB\n",
                    per_merchant, import_s.load(), import_status.load(), during.p50_ms, during.p99_ms, during.rate(),
                    server->resident_mb());

        // Repeated updates: each applied in place; memory should level off.
        std::printf("  resident after repeated imports of one merchant's changed prices:");
        for (int round = 2; round < 6; ++round) {
            write_feed(feed, per_merchant, 1, round);
            failures += run({service, "import", "--merchant", merchant_name(1), "--data", data.string(), feed.string()}) != 0;
            const auto res = first->Get(search_path("蓝牙耳机"));
            failures += !res || res->status != 200;
            std::printf(" %.0f", server->resident_mb());
            std::fflush(stdout);
        }
        std::printf(" MB\n");

        // Stopped (the index written as it is), one merchant's prices all moved, and
        // started again: the file is read and the changes applied before it listens.
        server.reset();
        write_feed(feed, per_merchant, 2, 6);
        failures += run({service, "import", "--merchant", merchant_name(2), "--data", data.string(), feed.string()}) != 0;
        server = start_service("the index read from its file, then one merchant's prices all changed");
    }
    std::filesystem::remove_all(dir);
    return failures == 0 ? 0 : 1;
}
