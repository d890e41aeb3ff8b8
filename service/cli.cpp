/*
 * Reads the command line into Options and runs one of four commands: set-price, reprice, import,
 * or, when no command is given, serving. Every error surfaces as an exception caught in
 * run_command_line: a UsageError gives exit status 2 and a hint to --help, any other exception
 * gives 1 with its message passed through redact_secrets. Serving blocks SIGINT and SIGTERM before
 * any thread starts, sets up TLS, the feeds, the store, the server and the feed scheduler, then
 * sleeps in sigwait until a signal or a server failure ends it. The other commands open the store,
 * do their one change and report it on out.
 */
#include "service/cli.h"

#include "service/feed.h"
#include "service/feed_pictures.h"
#include "service/feed_schedule.h"
#include "service/feed_source.h"
#include "service/identifiers.h"
#include "service/price.h"
#include "service/server.h"
#include "service/store.h"
#include "service/tls_context.h"

#include "platform/redaction.h"

#include <atomic>
#include <mutex>
#include <csignal>
#include <optional>
#include <ostream>
#include <pthread.h>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace hh::service {
namespace {

// A type of its own so run_command_line can tell mistakes in the command line (exit 2) from
// failures while running (exit 1).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Everything parse() gathers; positional[0], when present, is the command and the rest are its
// arguments.
struct Options {
    std::string listen = kDefaultListen;
    std::string data_dir = kDefaultDataDir;
    // Empty means the SQLite file in data_dir; parse() rejects an explicit empty --db.
    std::string database;  // PostgreSQL; empty: the SQLite file in data_dir
    std::optional<int> share_percent;
    std::optional<std::uint64_t> seed;
    std::string merchant;
    // Empty means UTF-8: parse() clears the UTF-8 spellings and keeps "gbk" or "GBK" as given.
    std::string encoding;
    bool allow_shrink = false;
    FirstCatalogue first = FirstCatalogue::BuiltIn;
    std::string feeds_file;
    std::string tls_cert, tls_key;
    bool help = false;
    std::vector<std::string> positional;
};

// Accepts only plain decimal digits: no sign, spaces or empty text. The 19-digit limit keeps
// stoull from overflowing, since the largest 19-digit number, 9999999999999999999, is below the
// largest 64-bit unsigned value.
std::uint64_t whole(const std::string& text, const std::string& what)
{
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError(what + " must be a whole number, not \"" + text + "\"");
    return std::stoull(text);
}

// Options and positional words may come in any order, so "--data d reprice" and "reprice --data d"
// mean the same; a repeated option keeps its last value.
Options parse(const std::vector<std::string>& args)
{
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i past the value so the value is never read as an option or positional word; an
        // option with nothing after it is a UsageError.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--listen") {
            o.listen = value();
        } else if (a == "--data") {
            o.data_dir = value();
            if (o.data_dir.empty())
                throw UsageError("--data needs a folder");
        } else if (a == "--db") {
            o.database = value();
            if (o.database.empty())
                throw UsageError("--db needs a PostgreSQL connection string or postgresql:// URI");
        } else if (a == "--share") {
            const auto n = whole(value(), "--share");
            if (n < 1 || n > 100)
                throw UsageError("--share must lie between 1 and 100");
            o.share_percent = int(n);
        } else if (a == "--seed") {
            o.seed = whole(value(), "--seed");
        } else if (a == "--merchant") {
            o.merchant = value();
            if (o.merchant.empty() || o.merchant.size() > 100)
                throw UsageError("--merchant needs a name of 1 to 100 bytes");
        } else if (a == "--encoding") {
            o.encoding = value();
            if (o.encoding != "utf-8" && o.encoding != "UTF-8" && o.encoding != "gbk" && o.encoding != "GBK")
                throw UsageError("--encoding is UTF-8 or GBK, not \"" + o.encoding + "\"");
            // Only the exact spellings checked above reach here, so clearing leaves encoding empty
            // for UTF-8 and a GBK spelling otherwise.
            if (o.encoding == "utf-8" || o.encoding == "UTF-8")
                o.encoding.clear();
        } else if (a == "--allow-shrink") {
            o.allow_shrink = true;
        } else if (a == "--catalogue") {
            const std::string& which = value();
            if (which == "none")
                o.first = FirstCatalogue::None;
            else if (which == "builtin")
                o.first = FirstCatalogue::BuiltIn;
            else
                throw UsageError("--catalogue is builtin or none, not \"" + which + "\"");
        } else if (a == "--feeds") {
            o.feeds_file = value();
        } else if (a == "--tls-cert") {
            o.tls_cert = value();
            if (o.tls_cert.empty())
                throw UsageError("--tls-cert needs a PEM certificate file");
        } else if (a == "--tls-key") {
            o.tls_key = value();
            if (o.tls_key.empty())
                throw UsageError("--tls-key needs a PEM private key file");
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else {
            o.positional.push_back(a);
        }
    }
    // The check runs after the loop so the two TLS options may appear in either order.
    if (o.tls_cert.empty() != o.tls_key.empty())
        throw UsageError("HTTPS needs both --tls-cert FILE and --tls-key FILE");
    return o;
}

// Splits at the last colon so an IPv6 host keeps its own colons: "[::1]:8080" gives host "::1" and
// port 8080. A colon at position 0 means an empty host and is refused; port 0 passes and is left
// for start() to resolve.
std::pair<std::string, int> split_listen(const std::string& listen)
{
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw UsageError("--listen wants HOST:PORT, not \"" + listen + "\"");
    std::string host = listen.substr(0, colon);
    // Brackets are removed only around at least one character, so "[]" stays as written.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const auto port = whole(listen.substr(colon + 1), "the port");
    if (port > 65535)
        throw UsageError("port out of range: " + listen.substr(colon + 1));
    return {host, int(port)};
}

int serve(const Options& o, std::ostream& out, std::ostream& err, const Clock& clock)
{
    // The other commands are dispatched before serve is called, so any positional word here is a
    // command name nobody knows.
    if (!o.positional.empty())
        throw UsageError("unknown command " + o.positional.front());
    const auto [host, port] = split_listen(o.listen);

    // Block the stop signals before any thread starts, so every thread inherits the
    // mask and only sigwait below receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Done on the main thread before the server and scheduler create threads; without it a signal
    // could be delivered to another thread and end the process before the orderly stop below.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // A certificate or key that cannot be used stops the start, before anything listens.
    std::shared_ptr<const TlsContext> tls;
    if (!o.tls_cert.empty()) {
        try {
            // A TlsSetupError gives exit 3; any other exception from here goes on to
            // run_command_line.
            tls = std::make_shared<const TlsContext>(o.tls_cert, o.tls_key);
        } catch (const TlsSetupError& e) {
            err << "hhbj-service: cannot serve HTTPS: " << e.what() << "\n";
            return 3;
        }
    }
    // A mistake in the feeds file stops the start, before anything listens.
    const std::vector<ScheduledFeed> feeds = o.feeds_file.empty() ? std::vector<ScheduledFeed>{}
                                                                  : read_feeds_file(o.feeds_file);
    // The store is opened only after TLS and the feeds file were read, so a bad certificate or
    // feeds file leaves the data folder or database untouched.
    auto store = open_store(o.data_dir, o.database, clock, o.first);
    Server server(*store);
    server.serve_kept_pictures(o.data_dir);
    // Where the service keeps its files: the data folder, beside the SQLite database or,
    // with PostgreSQL, with the pictures this process fetched.
    server.keep_index_in(std::filesystem::path(o.data_dir) /
                         (o.database.empty() ? "hhbj-service.index" : "hhbj-service-pg.index"));
    if (tls)
        server.serve_tls(tls);
    std::atomic_bool failed{false};
    // A failure inside the server sets the flag and sends SIGTERM to this very process, which
    // wakes the sigwait below like a stop request; the flag then turns the exit into status 1.
    server.on_failure([&failed] {
        failed = true;
        kill(getpid(), SIGTERM);
    });
    // Returns the port actually bound, which with port 0 is the one the system picked; the
    // announced line uses it.
    const int bound = server.start(host, port);
    // A host with a colon is IPv6 and is bracketed again so the line reads HOST:PORT; std::endl
    // flushes at once so whatever waits for this line sees it.
    out << "hhbj-service listening on " << (host.find(':') != std::string::npos ? "[" + host + "]" : host) << ":"
        << bound << (tls ? " (HTTPS)" : "") << std::endl;

    std::mutex log_mutex;
    // The mutex keeps the scheduler's log lines, which may come from several threads, from
    // interleaving on err.
    FeedScheduler scheduler(*store, feeds, clock, [&err, &log_mutex](const std::string& line) {
        std::lock_guard lock(log_mutex);
        err << line << std::endl;
    }, FetchLimits{}, o.data_dir);
    // With no feeds the scheduler is built but never started.
    if (!feeds.empty())
        scheduler.start();

    int received = 0;
    // Returns only on SIGINT or SIGTERM, including the SIGTERM sent by on_failure; which one
    // arrived is not used.
    sigwait(&stop_signals, &received);
    // The scheduler stops before the server so no feed import runs while the server shuts down.
    scheduler.stop();
    server.stop();
    if (failed) {
        err << "hhbj-service: listening stopped unexpectedly\n";
        return 1;
    }
    return 0;
}

// positional holds the command too, hence three words: set-price, the product code, the price.
int set_price(const Options& o, std::ostream& out, std::ostream& err, const Clock& clock)
{
    if (o.positional.size() != 3)
        throw UsageError("set-price wants CPH PRICE");
    const std::string& product_code = o.positional[1];
    // The price is checked before the store opens, so a malformed price never creates or opens a
    // data folder.
    const auto cents = parse_price(o.positional[2]);
    if (!cents) {
        err << "hhbj-service: \"" << o.positional[2]
            << "\" is no price: write a positive amount with at most two decimals, like 199 or 199.5\n";
        return 1;
    }
    auto store = open_store(o.data_dir, o.database, clock, o.first);
    if (!store->set_price(product_code, *cents)) {
        err << "hhbj-service: no product has the code \"" << product_code << "\"\n";
        return 1;
    }
    out << product_code << " now costs " << format_price(*cents) << "\n";
    return 0;
}

// Only the word reprice itself may be positional; the share and seed come from options.
int reprice(const Options& o, std::ostream& out, const Clock& clock)
{
    if (o.positional.size() != 1)
        throw UsageError("reprice takes no arguments besides its options");
    // Without --seed each run draws a fresh seed, so two runs move different prices; with it the
    // same seed repeats the run.
    const std::uint64_t seed = o.seed ? *o.seed : std::random_device{}();
    auto store = open_store(o.data_dir, o.database, clock, o.first);
    // --share was checked to lie in 1 to 100, so the fraction passed is 0.01 to 1.0, and 0.30 by
    // default.
    const int changed = store->reprice(double(o.share_percent.value_or(30)) / 100.0, seed);
    out << changed << " of " << store->offer_count() << " prices changed\n";
    return 0;
}

// Exit codes of import besides 0 (every line taken), 1 and 2.
constexpr int kImportedSkippingLines = 4;
constexpr int kFeedRefused = 3;

// Takes a feed file or address as one merchant's whole catalogue. Exit status: 0 when every entry
// was taken, 4 when some were skipped, 3 when the store refused the feed, 1 when fetching failed,
// and other exceptions reach run_command_line.
int import_feed(const Options& o, std::ostream& out, std::ostream& err, const Clock& clock)
{
    if (o.positional.size() != 2)
        throw UsageError("import wants one FEED, a file or an http(s) address");
    // Checked before anything is fetched or opened, so a missing merchant name costs no download.
    if (o.merchant.empty())
        throw UsageError("import needs --merchant NAME");
    const std::string& where = o.positional[1];
    try {
        FeedReading reading;
        reading.encoding = o.encoding;
        reading.now_s = clock.now_s();
        // An address's body lands in the data folder before the import starts.
        FeedReader feed(open_feed(where, o.data_dir, FetchLimits{}).bytes, reading);
        // Opened only after the feed was fetched and its reader built, so a failing fetch leaves
        // the store unopened.
        auto store = open_store(o.data_dir, o.database, clock, o.first);
        ImportOptions options;
        options.allow_shrink = o.allow_shrink;
        options.alone = true;
        // Each skipped entry is named by its item number for XML feeds or its line number
        // otherwise, with the attribute when one is known.
        const auto report_problems = [&] {
            for (const auto& p : feed.problems())
                err << "hhbj-service: " << where << (feed.xml() ? " item " : " line ") << p.where
                    << (p.attribute.empty() ? std::string() : " " + p.attribute) << ": " << p.reason << "; skipped\n";
        };
        ImportOutcome done;
        // On refusal the problems are still printed, since they may be why the feed was refused,
        // and the rethrow reaches the outer handler for exit status 3.
        try {
            done = store->import_feed(o.merchant, feed, options);
        } catch (const FeedRefused&) {
            report_problems();
            throw;
        }
        report_problems();
        out << o.merchant << ": " << done.added << " new, " << done.repriced << " repriced, " << done.withdrawn
            << " withdrawn, " << done.returned << " back, " << done.unchanged << " unchanged; "
            << feed.problems().size() << " of " << feed.entries() << (feed.xml() ? " items" : " lines") << " skipped\n";
        // After the import's transaction: a picture never holds up the offers.
        if (!done.pictures.empty()) {
            // Pictures are fetched only after the import returned, and their count is reported
            // apart from the offers.
            const int kept = fetch_pictures(o.data_dir, done.pictures, PictureLimits{},
                                            [&err](const std::string& line) { err << "hhbj-service: " << line << "\n"; });
            out << kept << " of " << done.pictures.size() << " pictures fetched\n";
        }
        // Any skipped entry turns success into exit status 4, even though the import itself went
        // through.
        return feed.problems().empty() ? 0 : kImportedSkippingLines;
    } catch (const FeedRefused& e) {
        err << "hhbj-service: " << where << " refused, nothing changed: " << e.what() << "\n";
        return kFeedRefused;
    } catch (const FetchFailed& e) {
        err << "hhbj-service: " << e.what() << "; nothing changed\n";
        return 1;
    }
}

} // namespace

// The opening literal is a std::string so the chain of + below can join the literals with the
// constants; the text describes the defaults and exit statuses the code above uses, so the two
// must change together.
std::string help_text()
{
    return std::string("Usage:\n"
                       "  hhbj-service [--listen HOST:PORT] [--data DIR | --db DATABASE] [--feeds FILE]\n"
                       "      Serves the comparison pages. PORT 0 picks a free port. Prints\n"
                       "      \"hhbj-service listening on HOST:PORT\" once it listens; SIGINT or\n"
                       "      SIGTERM stop it. One line per request goes to standard error.\n"
                       "      With --tls-cert and --tls-key it answers HTTPS only (\"... (HTTPS)\");\n"
                       "      a certificate or key it cannot use stops it with exit status 3.\n"
                       "  hhbj-service set-price [--data DIR | --db DATABASE] CPH PRICE\n"
                       "      Sets the current price of product CPH (e.g. TB000001) to PRICE\n"
                       "      (e.g. 199 or 199.5; at least 0.01, at most two decimals).\n"
                       "  hhbj-service reprice [--data DIR | --db DATABASE] [--share PERCENT] [--seed N]\n"
                       "      Moves about PERCENT % (default 30) of all prices up or down.\n"
                       "      Both add every changed price, with its time, to the offer's\n"
                       "      price history (/PriceHistory.aspx?i=BH).\n"
                       "  hhbj-service import --merchant NAME [--data DIR | --db DATABASE]\n"
                       "                     [--encoding GBK] [--allow-shrink] FEED\n"
                       "      Takes FEED (a file or an http(s) address; tab-separated or RSS 2.0\n"
                       "      with g: attributes, plain or gzip) as the merchant's whole catalogue:\n"
                       "      new ids become offers, changed prices join the history, ids no\n"
                       "      longer in it are withdrawn. Bad lines are reported and skipped.\n"
                       "      Exit status: 0 all taken, 4 taken with bad lines skipped, 3 refused\n"
                       "      (cut off, empty, more than 10 % bad, or withdrawing more than half\n"
                       "      of the merchant's offers without --allow-shrink): nothing changed.\n"
                       "  hhbj-service --help\n"
                       "      Shows this text.\n"
                       "\n"
                       "Options:\n"
                       "  --listen HOST:PORT  address to serve on (default ") +
           kDefaultListen +
           ")\n"
           "  --data DIR          data folder, created when missing (default " +
           kDefaultDataDir +
           ")\n"
           "  --db DATABASE       keep everything in PostgreSQL instead: a libpq connection\n"
           "                      string (\"host=... dbname=...\") or a postgresql:// URI;\n"
           "                      tables are created on first use. Several services may\n"
           "                      share one database.\n"
           "  --share PERCENT     reprice: share of prices to move, 1..100\n"
           "  --seed N            reprice: random seed, for a repeatable run\n"
           "  --catalogue none    a new data folder or database starts without the\n"
           "                      built-in catalogue (default: builtin)\n"
           "  --tls-cert FILE     serve HTTPS with this PEM certificate (the server's first,\n"
           "                      then any intermediate ones)\n"
           "  --tls-key FILE      the certificate's PEM private key\n"
           "  --feeds FILE        while serving, fetch the feeds FILE lists (one a line:\n"
           "                      MERCHANT, ADDRESS and MINUTES, tab-separated)\n"
           "\n"
           "The price tools may run while servers use the same data folder or database.\n"
           "\n"
           "Identifiers on the version page (/Ver/Ver<version>.html):\n"
           "  pid   " +
           kAffiliatePid + "\n  union " + kAffiliateUnion +
           "\n"
           "Identifiers in product links as served:\n"
           "  pid   " +
           kLinkPid + "\n  union " + kLinkUnion + "\n";
}

// The single entry point: commands write their results to out and their messages to err, and the
// return value is the process exit status.
int run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const Clock& clock)
{
    try {
        const Options o = parse(args);
        // --help wins over any command and any other option, as long as parsing itself succeeded.
        if (o.help) {
            out << help_text();
            return 0;
        }
        // No positional word means the empty command, which falls through to serve.
        const std::string command = o.positional.empty() ? std::string() : o.positional.front();
        if (command == "set-price")
            return set_price(o, out, err, clock);
        if (command == "reprice")
            return reprice(o, out, clock);
        if (command == "import")
            return import_feed(o, out, err, clock);
        return serve(o, out, err, clock);
    } catch (const UsageError& e) {
        err << "hhbj-service: " << e.what() << "\nTry hhbj-service --help.\n";
        return 2;
    } catch (const std::exception& e) {
        err << "hhbj-service: " << redact_secrets(e.what()) << "\n";
        return 1;
    }
}

} // namespace hh::service
