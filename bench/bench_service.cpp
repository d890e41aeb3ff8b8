// The bundled service under many concurrent loopback clients: requests per second and
// latency of the search page against the service's own picture route, measured in the
// same run on the same process. Each client keeps its connection alive the way the
// client program's page loader does, and reconnects whenever the service closes it.
//
//   bench_service [--service PATH] [--clients N] [--seconds S] [--requests R] [--rounds K]
//
// PATH defaults to hhbj-service beside this program. The two routes take turns, K
// rounds of one phase each, so a machine whose load drifts weighs on both alike; in a
// phase every client stops after R requests or S seconds, whichever comes first. Besides
// rates and latencies it prints the service's own processor time per request, read from
// /proc, which other programs on the machine hardly disturb.
#include "bench/bench_util.h"
#include "bench/service_process.h"
#include "service/catalogue.h"
#include "service/gbk.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using hh::bench::ServiceProcess;
using Stopwatch = std::chrono::steady_clock;

struct Options {
    std::string service;
    int clients = 50;
    int seconds = 3;
    int requests = 3000;
    int rounds = 3;
};

struct PhaseResult {
    std::string name;
    size_t requests = 0;
    size_t failures = 0;
    double seconds = 0;
    double service_cpu = 0;  // seconds
    std::vector<double> latencies_ms;

    double rate() const { return seconds > 0 ? double(requests) / seconds : 0.0; }
    double cpu_us_per_request() const { return requests ? service_cpu * 1e6 / double(requests) : 0.0; }

    void add(const PhaseResult& other)
    {
        requests += other.requests;
        failures += other.failures;
        seconds += other.seconds;
        service_cpu += other.service_cpu;
        latencies_ms.insert(latencies_ms.end(), other.latencies_ms.begin(), other.latencies_ms.end());
    }
};

// One answer is good when it has the status and the mark its route promises.
using Check = bool (*)(const httplib::Result&);

bool search_ok(const httplib::Result& r)
{
    return r && r->status == 200 && r->body.find("<TR>") != std::string::npos;
}

bool picture_ok(const httplib::Result& r)
{
    return r && r->status == 200 && r->body.size() > 2 && static_cast<unsigned char>(r->body[0]) == 0xFF &&
           static_cast<unsigned char>(r->body[1]) == 0xD8;
}

PhaseResult run_phase(const std::string& name, const ServiceProcess& service, const Options& o,
                      const std::vector<std::string>& paths, Check check)
{
    const int port = service.port();
    std::vector<std::vector<double>> latencies(size_t(o.clients));
    std::vector<size_t> failures(size_t(o.clients), 0);
    std::atomic_int ready{0};
    std::atomic_bool go{false};
    Stopwatch::time_point start;
    std::vector<std::thread> threads;
    for (int t = 0; t < o.clients; ++t) {
        threads.emplace_back([&, t] {
            auto client = hh::bench::keep_alive_client(port);
            auto& mine = latencies[size_t(t)];
            mine.reserve(size_t(o.requests));
            ++ready;
            while (!go)
                std::this_thread::yield();
            const auto deadline = start + std::chrono::seconds(o.seconds);
            for (int i = 0; i < o.requests && Stopwatch::now() < deadline; ++i) {
                const std::string& path = paths[(size_t(t) * 7 + size_t(i)) % paths.size()];
                const auto before = Stopwatch::now();
                const auto res = client->Get(path.c_str());
                const auto after = Stopwatch::now();
                mine.push_back(std::chrono::duration<double, std::milli>(after - before).count());
                if (!check(res)) {
                    ++failures[size_t(t)];
                    // A broken connection is not used again.
                    client = hh::bench::keep_alive_client(port);
                }
            }
        });
    }
    while (ready < o.clients)
        std::this_thread::yield();
    const double cpu_before = service.cpu_seconds();
    start = Stopwatch::now();
    go = true;
    for (auto& th : threads)
        th.join();
    const auto end = Stopwatch::now();

    PhaseResult r;
    r.name = name;
    r.seconds = std::chrono::duration<double>(end - start).count();
    r.service_cpu = service.cpu_seconds() - cpu_before;
    for (size_t t = 0; t < latencies.size(); ++t) {
        r.requests += latencies[t].size();
        r.failures += failures[t];
        r.latencies_ms.insert(r.latencies_ms.end(), latencies[t].begin(), latencies[t].end());
    }
    return r;
}

void print(const PhaseResult& r)
{
    std::printf("%-8s %8zu requests %6zu failed %8.0f req/s  p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms  "
                "service %5.0f us/request\n",
                r.name.c_str(), r.requests, r.failures, r.rate(), hh::bench::percentile(r.latencies_ms, 0.50),
                hh::bench::percentile(r.latencies_ms, 0.99), hh::bench::percentile(r.latencies_ms, 1.0),
                r.cpu_us_per_request());
}

Options parse(int argc, char** argv)
{
    Options o;
    o.service = hh::bench::service_beside_this_program();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(a + " needs a value");
            return argv[++i];
        };
        if (a == "--service")
            o.service = value();
        else if (a == "--clients")
            o.clients = std::max(1, std::stoi(value()));
        else if (a == "--seconds")
            o.seconds = std::max(1, std::stoi(value()));
        else if (a == "--requests")
            o.requests = std::max(1, std::stoi(value()));
        else if (a == "--rounds")
            o.rounds = std::max(1, std::stoi(value()));
        else
            throw std::invalid_argument("unknown option " + a);
    }
    return o;
}

// Cell n (from 1) of every row of a page as the service writes it: "<TR><TD>..</TD><TD>..".
std::vector<std::string> nth_cells(const std::string& html, int n)
{
    std::vector<std::string> values;
    for (size_t at = html.find("<TR><TD>"); at != std::string::npos; at = html.find("<TR><TD>", at + 4)) {
        size_t cell = at + 4;
        for (int i = 1; i < n && cell != std::string::npos; ++i) {
            const size_t close = html.find("</TD>", cell);
            cell = close == std::string::npos ? close : close + 5;
        }
        if (cell == std::string::npos || html.compare(cell, 4, "<TD>") != 0)
            continue;
        values.push_back(html.substr(cell + 4, html.find("</TD>", cell) - cell - 4));
    }
    return values;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Options o = parse(argc, argv);
        ServiceProcess service(o.service);
        auto setup = hh::bench::keep_alive_client(service.port());

        // One account for every client, as a search page with favourites marked costs.
        const auto account = setup->Get("/RandomUser.aspx");
        if (!account || account->status != 200)
            throw std::runtime_error("no account page");
        const auto body_at = account->body.find("<BODY>");
        const std::string user =
            account->body.substr(body_at + 6, account->body.find("</BODY>") - body_at - 6);

        std::vector<std::string> searches, pictures;
        for (const auto& word : hh::service::hot_keywords()) {
            const std::string path = "/ListAll.aspx?word=" + hh::service::percent_encode(hh::service::utf8_to_gbk(word)) +
                                     "&u=" + user + "&p=bench";
            const auto page = setup->Get(path.c_str());
            if (!search_ok(page))
                throw std::runtime_error("search for a hot keyword found nothing");
            searches.push_back(path);
            // Cell 2 is the product code, the picture's name.
            for (const auto& product_code : nth_cells(page->body, 2))
                pictures.push_back("/pic/" + product_code + ".jpg");
        }
        std::sort(pictures.begin(), pictures.end());
        pictures.erase(std::unique(pictures.begin(), pictures.end()), pictures.end());
        // Every picture once, so the route answers from its cache as it does in use.
        for (const auto& p : pictures)
            if (!picture_ok(setup->Get(p.c_str())))
                throw std::runtime_error("picture " + p + " failed");
        setup.reset();

        std::printf("%d clients; %d rounds per route, each at most %d requests per client or %d s; %zu words, "
                    "%zu pictures\n",
                    o.clients, o.rounds, o.requests, o.seconds, searches.size(), pictures.size());
        PhaseResult picture, search;
        picture.name = "picture";
        search.name = "search";
        for (int round = 0; round < o.rounds; ++round) {
            picture.add(run_phase("picture", service, o, pictures, picture_ok));
            search.add(run_phase("search", service, o, searches, search_ok));
        }
        print(picture);
        print(search);
        std::printf("search/picture: rate %.2f, service time per request %.2f\n",
                    picture.rate() > 0 ? search.rate() / picture.rate() : 0.0,
                    picture.cpu_us_per_request() > 0 ? search.cpu_us_per_request() / picture.cpu_us_per_request()
                                                     : 0.0);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_service: %s\n", e.what());
        return 1;
    }
}
