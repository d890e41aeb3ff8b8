// The bundled service on each of its stores under many concurrent loopback clients, in
// one run: one process on SQLite, one process on PostgreSQL, and two processes sharing
// one PostgreSQL database (the clients split between them). For each: requests per
// second, median and 99th percentile latency of the search page and of adding a
// favourite.
//
//   bench_service_stores [--db CONNINFO] [--service PATH] [--clients N] [--seconds S] [--rounds K]
//
// CONNINFO defaults to $HHBJ_TEST_POSTGRES, so
//   scripts/with_postgres.sh build/bin/bench_service_stores
// runs it on a throw-away cluster. Each setup gets a schema of its own in that database.
// Every client has an account of its own and adds offers it does not hold yet, so each
// addition is a real write. The setups take turns, K rounds of one phase per route
// each, so a machine whose load drifts weighs on all alike.
#include "bench/bench_util.h"
#include "bench/fresh_schema.h"
#include "bench/service_process.h"
#include "service/catalogue.h"
#include "service/gbk.h"
#include "service/pg_db.h"
#include "service/store.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Stopwatch = std::chrono::steady_clock;
using hh::bench::ServiceProcess;

struct Options {
    std::string service;
    std::string database;
    int clients = 50;
    int seconds = 3;
    int rounds = 2;
};

struct Figures {
    size_t requests = 0;
    size_t failures = 0;
    double seconds = 0;
    std::vector<double> latencies_ms;

    double rate() const { return seconds > 0 ? double(requests) / seconds : 0.0; }
};

// One client's account and the offers it has not added yet.
struct ClientAccount {
    std::string user;
    std::string password;
    size_t next_offer = 0;
};

// A store and the service processes in front of it.
struct Setup {
    std::string name;
    std::vector<std::string> store_options;
    std::vector<std::unique_ptr<ServiceProcess>> services;
    std::vector<ClientAccount> accounts;
    Figures search, add;
};

std::vector<std::int64_t> offer_numbers()
{
    std::vector<std::int64_t> offer_number;
    for (const auto& o : hh::service::build_catalogue())
        offer_number.push_back(o.offer_number);
    return offer_number;
}

// Runs one phase: every client sends the path `request` makes for it until the time
// is up, to the service its number picks.
template <typename Request, typename Check>
void run_phase(Setup& s, const Options& o, Figures& figures, Request request, Check check)
{
    std::vector<std::vector<double>> latencies(size_t(o.clients));
    std::vector<size_t> failures(size_t(o.clients), 0);
    std::atomic_int ready{0};
    std::atomic_bool go{false};
    Stopwatch::time_point start;
    std::vector<std::thread> threads;
    for (int t = 0; t < o.clients; ++t) {
        threads.emplace_back([&, t] {
            const int port = s.services[size_t(t) % s.services.size()]->port();
            auto client = hh::bench::keep_alive_client(port);
            auto& mine = latencies[size_t(t)];
            ++ready;
            while (!go)
                std::this_thread::yield();
            const auto deadline = start + std::chrono::seconds(o.seconds);
            for (int i = 0; Stopwatch::now() < deadline; ++i) {
                const std::string path = request(size_t(t), i);
                const auto before = Stopwatch::now();
                const auto res = client->Get(path.c_str());
                mine.push_back(std::chrono::duration<double, std::milli>(Stopwatch::now() - before).count());
                if (!check(res)) {
                    ++failures[size_t(t)];
                    client = hh::bench::keep_alive_client(port);
                }
            }
        });
    }
    while (ready < o.clients)
        std::this_thread::yield();
    start = Stopwatch::now();
    go = true;
    for (auto& th : threads)
        th.join();
    figures.seconds += std::chrono::duration<double>(Stopwatch::now() - start).count();
    for (size_t t = 0; t < latencies.size(); ++t) {
        figures.requests += latencies[t].size();
        figures.failures += failures[t];
        figures.latencies_ms.insert(figures.latencies_ms.end(), latencies[t].begin(), latencies[t].end());
    }
}

Options parse(int argc, char** argv)
{
    Options o;
    o.service = hh::bench::service_beside_this_program();
    if (const char* env = std::getenv("HHBJ_TEST_POSTGRES"))
        o.database = env;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(a + " needs a value");
            return argv[++i];
        };
        if (a == "--service")
            o.service = value();
        else if (a == "--db")
            o.database = value();
        else if (a == "--clients")
            o.clients = std::max(1, std::stoi(value()));
        else if (a == "--seconds")
            o.seconds = std::max(1, std::stoi(value()));
        else if (a == "--rounds")
            o.rounds = std::max(1, std::stoi(value()));
        else
            throw std::invalid_argument("unknown option " + a);
    }
    if (o.database.empty())
        throw std::invalid_argument("no PostgreSQL database: pass --db CONNINFO, or run through "
                                    "scripts/with_postgres.sh");
    return o;
}

void print(const std::string& setup, const char* route, const Figures& f)
{
    std::printf("%-24s %-14s %8zu requests %5zu failed %8.0f req/s  p50 %7.2f ms  p99 %7.2f ms\n", setup.c_str(),
                route, f.requests, f.failures, f.rate(), hh::bench::percentile(f.latencies_ms, 0.50),
                hh::bench::percentile(f.latencies_ms, 0.99));
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Options o = parse(argc, argv);
        char folder[] = "/tmp/bench_service_stores.XXXXXX";
        if (!mkdtemp(folder))
            throw std::runtime_error("cannot make a temporary folder");
        const std::string tmp = folder;

        std::vector<Setup> setups(3);
        setups[0].name = "SQLite, 1 process";
        setups[0].store_options = {"--data", tmp + "/data"};
        setups[1].name = "PostgreSQL, 1 process";
        setups[1].store_options = {"--db", hh::bench::fresh_schema(o.database, "bench_one_" + std::to_string(getpid()))};
        setups[2].name = "PostgreSQL, 2 processes";
        setups[2].store_options = {"--db", hh::bench::fresh_schema(o.database, "bench_two_" + std::to_string(getpid()))};

        std::vector<std::string> words;
        for (const auto& word : hh::service::hot_keywords())
            words.push_back(hh::service::percent_encode(hh::service::utf8_to_gbk(word)));
        const auto offers = offer_numbers();

        for (Setup& s : setups) {
            const size_t processes = &s == &setups[2] ? 2 : 1;
            for (size_t i = 0; i < processes; ++i)
                s.services.push_back(std::make_unique<ServiceProcess>(o.service, s.store_options));
            // Accounts straight from the store: the account page limits how many one
            // address may take.
            const auto store = hh::service::open_store(s.store_options[0] == "--data" ? s.store_options[1] : "",
                                                       s.store_options[0] == "--db" ? s.store_options[1] : "");
            for (int c = 0; c < o.clients; ++c) {
                const auto user = store->new_user("127.0.0.1");
                if (!user || !store->admit(*user, "bench", "127.0.0.1"))
                    throw std::runtime_error("cannot make an account");
                s.accounts.push_back({*user, "bench", size_t(c) * 97});
            }
            // Every process builds its search index before it is measured.
            for (const auto& service : s.services) {
                auto warm = hh::bench::keep_alive_client(service->port());
                for (const auto& w : words)
                    warm->Get(("/ListAll.aspx?word=" + w).c_str());
            }
        }

        std::printf("%d clients; %d rounds of %d s per route and setup; %zu words, %zu offers\n", o.clients, o.rounds,
                    o.seconds, words.size(), offers.size());
        for (int round = 0; round < o.rounds; ++round) {
            for (Setup& s : setups) {
                run_phase(
                    s, o, s.search,
                    [&](size_t t, int i) {
                        const auto& a = s.accounts[t];
                        return "/ListAll.aspx?word=" + words[(t * 7 + size_t(i)) % words.size()] + "&u=" + a.user +
                               "&p=" + a.password;
                    },
                    [](const httplib::Result& r) {
                        return r && r->status == 200 && r->body.find("<TR>") != std::string::npos;
                    });
                run_phase(
                    s, o, s.add,
                    [&](size_t t, int) {
                        auto& a = s.accounts[t];
                        const std::int64_t offer_number = offers[a.next_offer++ % offers.size()];
                        return "/OpFav.aspx?u=" + a.user + "&p=" + a.password + "&i=" + std::to_string(offer_number);
                    },
                    [](const httplib::Result& r) {
                        return r && r->status == 200 && r->body.find("RESULT=OK") != std::string::npos;
                    });
            }
        }
        for (const Setup& s : setups) {
            print(s.name, "search", s.search);
            print(s.name, "add favourite", s.add);
        }
        setups.clear();
        std::error_code ignored;
        std::filesystem::remove_all(tmp, ignored);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_service_stores: %s\n", e.what());
        return 1;
    }
}
