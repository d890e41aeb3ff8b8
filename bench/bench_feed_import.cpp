// Importing a merchant's tab-separated feed: hhbj-service import into a fresh SQLite data
// folder against Python's csv module writing the same rows into SQLite with one
// executemany in one transaction; and, given a PostgreSQL database, hhbj-service import
// into a fresh schema of it against PostgreSQL's own bulk load, COPY (psql's \copy of the
// same file into a table of the feed's columns, in one transaction). Each runs as a
// process of its own; the figures are offers per second and peak resident memory, and
// their ratios, in one run. The programs take turns for a number of rounds (a ratio of
// single runs moves by a tenth between runs on a quiet machine); each round's ratio and
// their median are printed.
//
// On PostgreSQL a second yardstick: COPY of the same offers, already in the store's own
// layout, into a fresh store's tables (offers with the store's indexes, and each offer's
// first price in the history), so what the store's tables cost the server is told apart
// from what the import does.
//
//   bench_feed_import [OFFERS] [--rounds N] [--db CONNINFO]      (defaults 1000000, 3)
//
// CONNINFO defaults to $HHBJ_TEST_POSTGRES, so
//   scripts/with_postgres.sh build/bin/bench_feed_import
// runs both pairs against a throw-away cluster; without a database only SQLite's runs.
#include "bench_util.h"
#include "fresh_schema.h"
#include "service_process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double seconds = 0;
    double peak_mb = 0;
    int status = -1;
};

// Runs argv to its end with its output thrown away (and its errors too when told);
// wall time and the child's peak RSS.
Run run(const std::vector<std::string>& argv, bool errors_too = false)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errors_too)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Run r;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peak_mb = double(usage.ru_maxrss) / 1024.0;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

const char* kPythonPeer = R"PY(import csv, sqlite3, sys
db = sqlite3.connect(sys.argv[2])
db.execute("CREATE TABLE offers(id TEXT PRIMARY KEY, title TEXT NOT NULL, link TEXT NOT NULL, "
           "image_link TEXT, price_cents INTEGER NOT NULL, availability TEXT NOT NULL, brand TEXT, gtin TEXT, mpn TEXT)")
def rows():
    with open(sys.argv[1], newline="", encoding="utf-8") as f:
        reader = csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE)
        next(reader)
        for r in reader:
            amount = r[4].split(" ")[0]
            yield (r[0], r[1], r[2], r[3], round(float(amount) * 100), r[5], r[6], r[7], r[8])
with db:
    db.executemany("INSERT INTO offers VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)", rows())
db.close()
)PY";

// The COPY peer's table: the feed's columns as they stand, id the key as in the store.
const char* kCopyPeer = R"SQL(CREATE TABLE offers(id text PRIMARY KEY, title text NOT NULL, link text NOT NULL,
  image_link text, price text NOT NULL, availability text NOT NULL, brand text, gtin text, mpn text);
)SQL";

// hhbj-service importing feed as merchant "bench" into a new store, without the made-up
// catalogue; where_option is --data or --db.
std::vector<std::string> import_command(const std::string& where_option, const std::string& where,
                                        const std::filesystem::path& feed)
{
    return {hh::bench::service_beside_this_program(), "import", "--merchant", "bench", "--catalogue", "none",
            where_option, where, feed.string()};
}

auto rate_of(long offers)
{
    return [offers](const Run& r) { return r.seconds > 0 ? double(offers) / r.seconds : 0.0; };
}

// The feed's offers as a new import lays them out in the store's tables: the offers' own
// columns and each offer's first history entry, numbered on from the store's first number.
void write_store_layout(const std::filesystem::path& feed, const std::filesystem::path& offers,
                        const std::filesystem::path& history)
{
    std::ifstream in(feed, std::ios::binary);
    std::ofstream out_offers(offers, std::ios::binary), out_history(history, std::ios::binary);
    std::string line;
    std::getline(in, line);
    std::int64_t number = 100001;
    std::vector<std::string> cell;
    while (std::getline(in, line)) {
        cell.clear();
        size_t from = 0;
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            cell.push_back(line.substr(from, tab - from));
        cell.push_back(line.substr(from));
        const std::string& price = cell[4];
        const std::string amount = price.substr(0, price.find(' '));
        const long cents = std::lround(std::stod(amount) * 100);
        const std::string keyword = cell[1].substr(0, cell[1].find(' '));
        out_offers << number << "\tFX" << number << "\t" << cell[1] << "\t" << keyword << "\tbench\t\t\t" << cents
                   << "\t0\t" << cell[0] << "\t" << cell[5] << "\t" << cell[2] << "\t" << cell[3] << "\t" << cell[6]
                   << "\t" << cell[7] << "\t" << cell[8] << "\t0\t1\n";
        out_history << number << "\t2026-12-17T10:00:00Z\t" << cents << "\n";
        ++number;
    }
}

struct PgRound {
    Run ours, again, copy_bare, copy_store;
};

// One round on PostgreSQL: hhbj-service import into a fresh schema (and the same feed
// again), COPY into a bare table of the feed's columns, and COPY into a fresh store's own
// tables in their layout.
PgRound round_on_postgres(const std::string& database, const std::filesystem::path& dir,
                          const std::filesystem::path& feed, const std::filesystem::path& offers_file,
                          const std::filesystem::path& history_file)
{
    const std::string pid = std::to_string(getpid());
    const std::string ours_schema = "bench_import_" + pid, bare_schema = "bench_copy_" + pid,
                      store_schema = "bench_copy_store_" + pid;
    PgRound r;
    const std::string store = hh::bench::fresh_schema(database, ours_schema);
    r.ours = run(import_command("--db", store, feed));
    r.again = run(import_command("--db", store, feed));

    const auto bare_script = dir / "copy.sql";
    std::ofstream(bare_script) << kCopyPeer << "\\copy offers FROM '" << feed.string()
                               << "' WITH (FORMAT text, HEADER true)\n";
    r.copy_bare = run({"/usr/bin/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-1", "-d",
                       hh::bench::fresh_schema(database, bare_schema), "-f", bare_script.string()});

    // The store makes its tables as it opens; an empty feed is then refused, changing nothing.
    const std::string copy_store = hh::bench::fresh_schema(database, store_schema);
    const auto empty_feed = dir / "empty.tsv";
    std::ofstream(empty_feed) << "id\ttitle\tlink\timage_link\tprice\tavailability\tbrand\tgtin\tmpn\n";
    run(import_command("--db", copy_store, empty_feed), true);
    const auto store_script = dir / "copy_store.sql";
    std::ofstream(store_script) << "\\copy offers(bh, cph, name, keyword, merchant, cxsj, hdxx, price_cents, popularity, "
                                   "feed_id, availability, link, image_link, brand, gtin, mpn, withdrawn, changed_in) FROM '"
                                << offers_file.string() << "'\n"
                                << "\\copy price_history(bh, at, price_cents) FROM '" << history_file.string() << "'\n";
    r.copy_store = run({"/usr/bin/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-1", "-d", copy_store, "-f",
                        store_script.string()});
    for (const auto& schema : {ours_schema, bare_schema, store_schema})
        hh::bench::drop_schema(database, schema);
    return r;
}

// The rounds on PostgreSQL; true when every program ran.
bool compare_on_postgres(const std::string& database, const std::filesystem::path& dir,
                         const std::filesystem::path& feed, long offers, int rounds)
{
    const auto offers_file = dir / "store_offers.tsv", history_file = dir / "store_history.tsv";
    write_store_layout(feed, offers_file, history_file);
    const auto rate = rate_of(offers);
    std::printf("  on PostgreSQL (the server's own memory is not counted):\n");
    std::vector<double> to_bare, to_store;
    bool ran = true;
    for (int round = 1; round <= rounds; ++round) {
        const PgRound r = round_on_postgres(database, dir, feed, offers_file, history_file);
        std::printf("  round %d: hhbj-service import --db, new schema %.1f s, %.0f offers/s, peak %.0f MB (exit %d); "
                    "same again %.1f s (exit %d)\n",
                    round, r.ours.seconds, rate(r.ours), r.ours.peak_mb, r.ours.status, r.again.seconds,
                    r.again.status);
        std::printf("           psql \\copy into a table of the feed's columns %.1f s, %.0f offers/s, peak %.0f MB "
                    "(exit %d)\n",
                    r.copy_bare.seconds, rate(r.copy_bare), r.copy_bare.peak_mb, r.copy_bare.status);
        std::printf("           psql \\copy into the store's own tables, in their layout %.1f s, %.0f offers/s (exit %d)\n",
                    r.copy_store.seconds, rate(r.copy_store), r.copy_store.status);
        std::printf("           ratio (service / COPY): %.2f; to COPY into the store's tables: %.2f\n",
                    rate(r.ours) / rate(r.copy_bare), rate(r.ours) / rate(r.copy_store));
        to_bare.push_back(rate(r.ours) / rate(r.copy_bare));
        to_store.push_back(rate(r.ours) / rate(r.copy_store));
        ran = ran && r.ours.status == 0 && r.again.status == 0 && r.copy_bare.status == 0 && r.copy_store.status == 0;
    }
    std::printf("  median ratio over %d rounds (service / COPY): rate %.2f; to COPY into the store's tables: %.2f\n",
                rounds, hh::bench::median(to_bare), hh::bench::median(to_store));
    return ran;
}

} // namespace

int main(int argc, char** argv)
{
    long offers = 1000000;
    int rounds = 3;
    std::string database = std::getenv("HHBJ_TEST_POSTGRES") ? std::getenv("HHBJ_TEST_POSTGRES") : "";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--db" && i + 1 < argc)
            database = argv[++i];
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            offers = std::stol(a);
    }
    const auto dir = std::filesystem::temp_directory_path() / ("bench_feed_import_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto feed = dir / "feed.tsv";
    {
        std::ofstream out(feed, std::ios::binary);
        out << "id\ttitle\tlink\timage_link\tprice\tavailability\tbrand\tgtin\tmpn\n";
        const char* words[] = {"手机", "耳机", "ipod", "键盘", "鼠标", "显示器", "相机", "手表"};
        for (long i = 0; i < offers; ++i)
            out << "SKU-" << i << "\t" << words[i % 8] << " 型号 " << i << " 黑色 " << (i % 97) << "GB\t"
                << "https://shop.example.com/p/" << i << "\t\t" << (100 + i % 9000) << "." << (i % 100 < 10 ? "0" : "")
                << (i % 100) << " CNY\tin_stock\tBrand" << (i % 500) << "\t\tM-" << i << "\n";
    }
    const auto script = dir / "peer.py";
    std::ofstream(script) << kPythonPeer;

    const auto rate = rate_of(offers);
    std::printf("feed import, %ld offers (TSV %s), %d rounds\n", offers, "one merchant", rounds);
    std::vector<double> ratios;
    bool ran = true;
    for (int round = 1; round <= rounds; ++round) {
        const auto data = dir / "data";
        const auto peer_db = dir / "peer.db";
        std::filesystem::remove_all(data);
        std::filesystem::remove(peer_db);
        const Run ours =
            run(import_command("--data", data.string(), feed));
        const Run again =
            run(import_command("--data", data.string(), feed));
        const Run peer = run({"/usr/bin/python3", script.string(), feed.string(), peer_db.string()});
        std::printf("  round %d: hhbj-service import, new data folder %.1f s, %.0f offers/s, peak %.0f MB (exit %d); "
                    "same feed again %.1f s, peak %.0f MB (exit %d)\n",
                    round, ours.seconds, rate(ours), ours.peak_mb, ours.status, again.seconds, again.peak_mb,
                    again.status);
        std::printf("           python3 csv + sqlite3 executemany %.1f s, %.0f offers/s, peak %.0f MB (exit %d)\n",
                    peer.seconds, rate(peer), peer.peak_mb, peer.status);
        std::printf("           ratio (service / python): rate %.2f, peak memory %.2f\n", rate(ours) / rate(peer),
                    ours.peak_mb / peer.peak_mb);
        ratios.push_back(rate(ours) / rate(peer));
        ran = ran && ours.status == 0 && again.status == 0 && peer.status == 0;
    }
    std::printf("  median ratio over %d rounds (service / python): rate %.2f\n", rounds, hh::bench::median(ratios));
    if (database.empty())
        std::printf("  (no PostgreSQL named: give --db CONNINFO or run through scripts/with_postgres.sh for the COPY peer)\n");
    else
        ran = compare_on_postgres(database, dir, feed, offers, rounds) && ran;
    std::filesystem::remove_all(dir);
    return ran ? 0 : 1;
}
