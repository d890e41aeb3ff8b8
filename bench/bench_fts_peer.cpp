// The peer of bench_search_page: SQLite's FTS5 with the trigram tokenizer (Debian's
// libsqlite3; the service's own SQLite build has no FTS5) over the same names, asked
// the same question as the search page: how many names hold the word, and the cheapest
// 200 of them. A program of its own, since the two SQLite builds cannot share one.
//
//   bench_fts_peer build FILE PER_MERCHANT
//   bench_fts_peer search FILE SECONDS WORD      prints "RATE P50_MS P99_MS FAILURES"
//   bench_fts_peer distinct FILE SECONDS PER_MERCHANT   the same, each request a word
//                                                 not asked before (distinct_word)
#include "load_clients.h"
#include "search_names.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
using Stmt = std::unique_ptr<sqlite3_stmt, Finalize>;

Db open(const char* file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file, &db) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // The index read through the page cache the system already holds, not copied into
    // each connection's.
    sqlite3_exec(db, "PRAGMA mmap_size = 4000000000", nullptr, nullptr, nullptr);
    return Db(db);
}

Stmt prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    return Stmt(s);
}

int build(const char* file, long per_merchant)
{
    using namespace hh::bench::search_names;
    const Db db = open(file);
    if (!db || sqlite3_exec(db.get(), "CREATE VIRTUAL TABLE names USING fts5(name, price UNINDEXED, tokenize='trigram');"
                                      "BEGIN",
                            nullptr, nullptr, nullptr) != SQLITE_OK)
        return 1;
    const Stmt insert = prepare(db.get(), "INSERT INTO names(rowid, name, price) VALUES(?1, ?2, ?3)");
    sqlite3_int64 rowid = 0;
    for (int m = 0; m < kMerchants; ++m) {
        for (long k = 0; k < per_merchant; ++k) {
            const std::string name = name_of(k, m);
            sqlite3_bind_int64(insert.get(), 1, ++rowid);
            sqlite3_bind_text(insert.get(), 2, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert.get(), 3, price_of(k, m, 0));
            if (sqlite3_step(insert.get()) != SQLITE_DONE)
                return 1;
            sqlite3_reset(insert.get());
        }
    }
    return sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 1;
}

// A phrase of the trigram tokenizer: names holding the word (Latin letters in any
// case), answered from the trigrams' positions; faster here than LIKE, which reads
// every candidate's name.
std::string phrase(const std::string& word)
{
    std::string pattern = "\"";
    for (const char c : word)
        pattern += c == '"' ? std::string("\"\"") : std::string(1, c);
    pattern += "\"";
    return pattern;
}

// Asks `next_word()` for each request's word.
int search(const char* file, double seconds, std::function<std::string()> next_word)
{
    const auto load = hh::bench::hammer_for(seconds, [&](int) -> std::function<bool()> {
        auto db = std::shared_ptr<sqlite3>(open(file).release(), CloseDb());
        auto count = std::shared_ptr<sqlite3_stmt>(
            prepare(db.get(), "SELECT count(*) FROM names WHERE names MATCH ?1").release(), Finalize());
        auto page = std::shared_ptr<sqlite3_stmt>(
            prepare(db.get(), "SELECT rowid, name, price FROM names WHERE names MATCH ?1 ORDER BY price, rowid LIMIT 200")
                .release(),
            Finalize());
        return [db, count, page, next_word] {
            if (!count || !page)
                return false;
            const std::string pattern = phrase(next_word());
            sqlite3_bind_text(count.get(), 1, pattern.c_str(), int(pattern.size()), SQLITE_STATIC);
            const bool counted = sqlite3_step(count.get()) == SQLITE_ROW;
            const sqlite3_int64 total = counted ? sqlite3_column_int64(count.get(), 0) : -1;
            sqlite3_reset(count.get());
            sqlite3_bind_text(page.get(), 1, pattern.c_str(), int(pattern.size()), SQLITE_STATIC);
            sqlite3_int64 listed = 0;
            int rc = 0;
            while ((rc = sqlite3_step(page.get())) == SQLITE_ROW) {
                (void)sqlite3_column_text(page.get(), 1);
                ++listed;
            }
            sqlite3_reset(page.get());
            return counted && rc == SQLITE_DONE && total >= listed;
        };
    });
    std::printf("%f %f %f %ld\n", load.rate(), load.p50_ms, load.p99_ms, load.failures);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Without the global count of memory in use, whose lock 50 threads would queue on.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "build" && argc == 4)
        return build(argv[2], std::stol(argv[3]));
    if (mode == "search" && argc == 5) {
        const std::string word = argv[4];
        return search(argv[2], std::stod(argv[3]), [word] { return word; });
    }
    if (mode == "distinct" && argc == 5) {
        const long per_merchant = std::stol(argv[4]);
        auto next = std::make_shared<std::atomic_long>(0);
        return search(argv[2], std::stod(argv[3]),
                      [next, per_merchant] { return hh::bench::search_names::distinct_word((*next)++, per_merchant); });
    }
    std::fprintf(stderr, "usage: bench_fts_peer build FILE PER_MERCHANT | search FILE SECONDS WORD"
                         " | distinct FILE SECONDS PER_MERCHANT\n");
    return 2;
}
