// Importing a merchant's tab-separated feed: hhbj-service import into a fresh SQLite data
// folder against Python's csv module writing the same rows into SQLite with one
// executemany in one transaction; and, given a PostgreSQL database, hhbj-service import
// into a fresh schema of it against PostgreSQL's own bulk load, COPY (psql's \copy of the
// same file into a table of the feed's columns, in one transaction). Each runs as a
// process of its own; the figures are offers per second and peak resident memory, and
// their ratios, in one run.
//
//   bench_feed_import [OFFERS] [--db CONNINFO]      (default 1000000)
//
// CONNINFO defaults to $HHBJ_TEST_POSTGRES, so
//   scripts/with_postgres.sh build/bin/bench_feed_import
// runs both pairs against a throw-away cluster; without a database only SQLite's runs.
#include "fresh_schema.h"
#include "service_process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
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

// Runs argv to its end with its output thrown away; wall time and the child's peak RSS.
Run run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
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

auto rate_of(long offers)
{
    return [offers](const Run& r) { return r.seconds > 0 ? double(offers) / r.seconds : 0.0; };
}

// hhbj-service import into a fresh schema against COPY into another; true when both ran.
bool compare_on_postgres(const std::string& database, const std::filesystem::path& dir,
                         const std::filesystem::path& feed, long offers)
{
    const std::string ours_schema = "bench_import_" + std::to_string(getpid());
    const std::string peer_schema = "bench_copy_" + std::to_string(getpid());
    const std::string service = hh::bench::service_beside_this_program();
    const std::string store = hh::bench::fresh_schema(database, ours_schema);
    const Run ours = run({service, "import", "--merchant", "bench", "--catalogue", "none", "--db", store, feed.string()});
    const Run again = run({service, "import", "--merchant", "bench", "--catalogue", "none", "--db", store, feed.string()});
    const auto script = dir / "copy.sql";
    std::ofstream(script) << kCopyPeer << "\\copy offers FROM '" << feed.string() << "' WITH (FORMAT text, HEADER true)\n";
    const Run peer = run({"/usr/bin/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-1", "-d",
                          hh::bench::fresh_schema(database, peer_schema), "-f", script.string()});
    hh::bench::drop_schema(database, ours_schema);
    hh::bench::drop_schema(database, peer_schema);

    const auto rate = rate_of(offers);
    std::printf("  on PostgreSQL (the server's own memory is not counted):\n");
    std::printf("  hhbj-service import --db, new schema:  %.1f s, %.0f offers/s, peak %.0f MB (exit %d)\n", ours.seconds,
                rate(ours), ours.peak_mb, ours.status);
    std::printf("  hhbj-service import --db, same again:  %.1f s, %.0f offers/s, peak %.0f MB (exit %d)\n", again.seconds,
                rate(again), again.peak_mb, again.status);
    std::printf("  psql \\copy (COPY FROM STDIN), one transaction: %.1f s, %.0f offers/s, peak %.0f MB (exit %d)\n",
                peer.seconds, rate(peer), peer.peak_mb, peer.status);
    std::printf("  ratio (service / COPY): rate %.2f, peak memory %.2f\n", rate(ours) / rate(peer),
                ours.peak_mb / peer.peak_mb);
    return ours.status == 0 && again.status == 0 && peer.status == 0;
}

} // namespace

int main(int argc, char** argv)
{
    long offers = 1000000;
    std::string database = std::getenv("HHBJ_TEST_POSTGRES") ? std::getenv("HHBJ_TEST_POSTGRES") : "";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--db" && i + 1 < argc)
            database = argv[++i];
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

    const std::string service = hh::bench::service_beside_this_program();
    const Run ours = run({service, "import", "--merchant", "bench", "--catalogue", "none", "--data",
                          (dir / "data").string(), feed.string()});
    const Run again = run({service, "import", "--merchant", "bench", "--catalogue", "none", "--data",
                           (dir / "data").string(), feed.string()});
    const Run peer = run({"/usr/bin/python3", script.string(), feed.string(), (dir / "peer.db").string()});

    const auto rate = rate_of(offers);
    std::printf("feed import, %ld offers (TSV %s)\n", offers, "one merchant");
    std::printf("  hhbj-service import, new data folder: %.1f s, %.0f offers/s, peak %.0f MB (exit %d)\n", ours.seconds,
                rate(ours), ours.peak_mb, ours.status);
    std::printf("  hhbj-service import, same feed again: %.1f s, %.0f offers/s, peak %.0f MB (exit %d)\n",
                again.seconds, rate(again), again.peak_mb, again.status);
    std::printf("  python3 csv + sqlite3 executemany:    %.1f s, %.0f offers/s, peak %.0f MB (exit %d)\n", peer.seconds,
                rate(peer), peer.peak_mb, peer.status);
    std::printf("  ratio (service / python): rate %.2f, peak memory %.2f\n", rate(ours) / rate(peer),
                ours.peak_mb / peer.peak_mb);
    bool ran = ours.status == 0 && again.status == 0 && peer.status == 0;
    if (database.empty())
        std::printf("  (no PostgreSQL named: give --db CONNINFO or run through scripts/with_postgres.sh for the COPY peer)\n");
    else
        ran = compare_on_postgres(database, dir, feed, offers) && ran;
    std::filesystem::remove_all(dir);
    return ran ? 0 : 1;
}
