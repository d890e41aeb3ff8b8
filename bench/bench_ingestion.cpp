// Times the reading of a 1,000-row search result page into cxnr and tpb, row by row
// through ResultIngestion, against the same rows inserted in one transaction with
// prepared statements (the floor).
//
// No thumbnail is downloaded while timing: the first twelve products (the only rows
// whose thumbnails the reading fetches) have their files in the cache already, so every
// row still takes the full path (existence test included) and the picture index is
// extended, but no time goes to a network. Marking the word as indexed instead would
// skip the tpb rows the bench must store, and an unreachable picture address would
// time connection failures.
#include "bench/bench_util.h"
#include "platform/http_client.h"
#include "platform/page_capture.h"
#include "platform/page_text.h"
#include "platform/text_codec.h"
#include "platform/cell_text.h"
#include "search/result_ingestion.h"
#include "search/search_request.h"
#include "platform/thumb_cache.h"
#include "settings/app_settings.h"
#include "settings/session.h"
#include "settings/settings_row.h"
#include "store/database.h"
#include "store/picture_index_store.h"
#include "store/query.h"
#include "store/results_store.h"
#include "store/sqlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace hh;
using Stopwatch = std::chrono::steady_clock;

namespace {

// The same count sets how many offers the page holds and how many rows run_ingestion requires in
// both the results and tpb before it returns.
constexpr int kRows = 1000;
// Each run writes its own database files, named by the run index, so no run reads another's rows;
// the figures printed are medians over these runs.
constexpr int kRuns = 5;
// Offer i takes entry i % 7, so offer 1 takes the second name and offer 7 the first.
const char* const kMerchants[7] = {"淘宝网", "天猫商城", "京东商城", "亚马逊", "当当网", "苏宁易购", "1号店"};

// The fields are in the order service_page writes them as cells, which is also the order run_floor
// binds them.
struct Offer {
    qint64 offer_number;
    QString product_code, product_name, thumbnail_url, large_picture_url, popularity, price, link, merchant, extra_text,
        offer_text;
    bool favourite;
};

// For example, i = 7 gives number 100007, code "B00007", popularity (7 * 37) % 5000 = 259, price
// "17.07", merchant entry 0 and favourite false; only multiples of 9 are favourites.
std::vector<Offer> make_offers()
{
    std::vector<Offer> offers;
    for (int i = 1; i <= kRows; ++i) {
        // Zero-padded to five digits (12 gives "B00012"); run_ingestion builds the same codes to
        // place the cached thumbnails, so both must keep this format.
        const QString code = QStringLiteral("B%1").arg(i, 5, 10, QLatin1Char('0'));
        offers.push_back({100000 + i, code, QStringLiteral("测试商品 %1 正品 & 套装").arg(i),
                          "http://127.0.0.1:1/pic/" + code + ".jpg", "http://127.0.0.1:1/pic/" + code + "_big.jpg",
                          QString::number((i * 37) % 5000), QStringLiteral("%1.%2").arg(10 + i).arg(i % 100, 2, 10, QLatin1Char('0')),
                          "http://127.0.0.1:1/item/" + code + ".html?pid=mm_10086_2048_4096&unionId=900100&src=hhbj",
                          QString::fromUtf8(kMerchants[i % 7]), QStringLiteral("2013-01-01 至 2013-02-01"),
                          QStringLiteral("满100减10"), i % 9 == 0});
    }
    return offers;
}

// Escaping turns the "&" in every product name into "&amp;", so each row also exercises the
// reading's entity handling.
QString esc(const QString& s)
{
    return s.toHtmlEscaped();
}

// The page as the service writes it: rows and cells without white space between them.
QByteArray service_page(const std::vector<Offer>& offers)
{
    QString body = "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"
                   "<TITLE>搜索</TITLE></HEAD><BODY><H3>搜索</H3><TABLE><TR class=\"head\"><TH>编号</TH></TR>";
    auto td = [](const QString& v) { return "<TD>" + esc(v) + "</TD>"; };
    // Every row has thirteen cells: the eleven Offer values, an empty cell, then "Yes" or "No" for
    // the favourite flag; the head and foot rows frame them.
    for (const Offer& o : offers)
        body += "<TR>" + td(QString::number(o.offer_number)) + td(o.product_code) + td(o.product_name) +
                td(o.thumbnail_url) + td(o.large_picture_url) + td(o.popularity) + td(o.price) + td(o.link) +
                td(o.merchant) + td(o.extra_text) + td(o.offer_text) + "<TD></TD>" + td(o.favourite ? "Yes" : "No") +
                "</TR>";
    body += "<TR class=\"foot\"><TD></TD><TD></TD></TR></TABLE></BODY></HTML>";
    // Encoded as GBK to agree with the charset in the META tag and with the content type
    // capture_page is given below.
    return to_gbk(body);
}

class QuietUi : public UiPort {
public:
    void progress_show(const QString&, int) override {}
    void progress_update(const QString&, int) override { ++updates; }
    void progress_hide() override {}
    void set_status(const QString& text) override { status = text; }
    void notice(const QString&) override {}
    bool confirm(const QString&) override { return true; }
    int updates = 0;
    QString status;
};

struct Timings {
    double capture_ms;
    double read_ms;
};

// Each call creates a new database file, reads the settings row and caches twelve thumbnails
// before starting the clock, so only capture and reading are timed; it throws unless all kRows
// rows reach both results and tpb.
Timings run_ingestion(const QByteArray& page, const QString& dir, int run)
{
    const QString path = dir + QStringLiteral("/ingest%1.dat").arg(run);
    AppSettings settings;
    Database::create(path, settings.db_password());
    auto db = Database::open(path, settings.db_password());
    ResultsStore results(*db);
    Session session;
    session.aff_pid = "mm_1_2_3";
    session.aff_union = "777";
    const QString temp_dir = dir + QStringLiteral("/run%1/").arg(run);
    QDir().mkpath(temp_dir);
    SettingsRow row(*db, settings, session);
    row.open_and_read();
    ThumbCache cache(temp_dir + QStringLiteral("hhpic/"));
    cache.ensure_folder();
    // Files for B00001 to B00012 are written before timing, so the thumbnail fetches of the
    // reading find them cached; only their existence matters, not their bytes.
    for (int i = 1; i <= 12; ++i) {
        QFile f(*cache.thumb_path(QStringLiteral("B%1").arg(i, 5, 10, QLatin1Char('0'))));
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write a cached thumbnail");
        f.write("\xFF\xD8\xFF\xD9");
    }
    QuietUi ui;
    ResultIngestion ingestion(session, ui, *db, results, row);

    SearchRequest request{QStringLiteral("bench"), session.acct_user, session.acct_pass};
    results.clear();
    // In a newly created database no products are indexed under the word, so this is false and the
    // reading stores the tpb rows the check below counts.
    request.word_indexed = !PictureIndexStore(*db).products_of(request.word).isEmpty();

    // t0 to t1 is the capture of the raw page; t1 to t2 is the reading that frames and stores it
    // row by row.
    const auto t0 = Stopwatch::now();
    PageText text;
    text.set_text(capture_page(page, "text/html; charset=gbk"));
    const auto t1 = Stopwatch::now();
    ingestion.read(text, true, request);
    const auto t2 = Stopwatch::now();

    // The status text set through QuietUi is the only hint of why reading stopped short, so it
    // goes into the error.
    if (results.rows().size() != kRows)
        throw std::runtime_error("the bench page was not read whole: " + ui.status.toStdString());
    Query tpb(*db, "select * from tpb");
    tpb.open();
    if (tpb.record_count() != kRows)
        throw std::runtime_error("the picture index is incomplete");
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(),
            std::chrono::duration<double, std::milli>(t2 - t1).count()};
}

// The floor's own prepared statement, reset and bound again for every row (the store's
// statement class prepares once per use, which would not be a floor).
class Prepared {
public:
    // The statement is prepared once here and reused for every row by run.
    Prepared(sqlite3* db, const char* sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            detail::throw_engine_error(db);
    }
    ~Prepared() { sqlite3_finalize(stmt_); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    // Values bind to 1-based placeholders in list order; Int and LongLong bind as 64-bit integers
    // and everything else as UTF-8 text, with SQLITE_TRANSIENT so SQLite copies the bytes before
    // the local QByteArray is freed.
    void run(const QVariantList& values)
    {
        sqlite3_reset(stmt_);
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            int rc = SQLITE_OK;
            if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
                rc = sqlite3_bind_int64(stmt_, i + 1, v.toLongLong());
            } else {
                const QByteArray text = v.toString().toUtf8();
                rc = sqlite3_bind_text(stmt_, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK)
                detail::throw_engine_error(db_);
        }
        // An insert returns no rows, so any result other than SQLITE_DONE is an error.
        if (sqlite3_step(stmt_) != SQLITE_DONE)
            detail::throw_engine_error(db_);
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The floor writes the same two rows per offer as the reading, but in one BEGIN/COMMIT with
// statements prepared once; the time covers both BEGIN and COMMIT.
double run_floor(const std::vector<Offer>& offers, const QString& dir, int run)
{
    const QString path = dir + QStringLiteral("/floor%1.dat").arg(run);
    AppSettings settings;
    Database::create(path, settings.db_password());
    auto db = Database::open(path, settings.db_password());
    const qint64 today = today_number();

    const auto t0 = Stopwatch::now();
    db->exec("BEGIN");
    {
        Prepared cxnr(db->handle(), "insert into cxnr (bh, bz1, bz2, cxrq, cph, cpmc, xtp, dtp, rc, jg, cplj,"
                                    " sjlx, cxsj, hdxx, zpbz, pjjb, \"check\") values"
                                    " (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Prepared tpb(db->handle(), "insert into tpb (word, tpid, bh) values (?, ?, ?)");
        for (const Offer& o : offers) {
            // Seventeen values, one per placeholder in the insert's column order; offer_number and
            // today bind as integers, the rest as text.
            const QVariantList values = {o.offer_number, QStringLiteral("加载中…"), QStringLiteral("精准比价"),
                                         today, o.product_code, o.product_name, o.thumbnail_url, o.large_picture_url,
                                         o.popularity, o.price, o.link, o.merchant, o.extra_text, o.offer_text,
                                         QStringLiteral("保障"), QStringLiteral("★★★★"),
                                         o.favourite ? QStringLiteral("已收藏") : QStringLiteral("点击收藏")};
            cxnr.run(values);
            // The word matches the request's word "bench", and the offer number is stored as text.
            tpb.run({QStringLiteral("bench"), o.product_code, QString::number(o.offer_number)});
        }
    }
    db->exec("COMMIT");
    return std::chrono::duration<double, std::milli>(Stopwatch::now() - t0).count();
}

using bench::median;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        // The folder and every run's database and thumbnail files are removed when it goes out of
        // scope, including after a throw.
        QTemporaryDir dir;
        if (!dir.isValid())
            throw std::runtime_error("cannot create a temporary folder");
        const std::vector<Offer> offers = make_offers();
        // The page is built once, so every run captures the same bytes.
        const QByteArray page = service_page(offers);
        std::vector<double> capture, read, whole, floor;
        for (int run = 0; run < kRuns; ++run) {
            const Timings t = run_ingestion(page, dir.path(), run);
            capture.push_back(t.capture_ms);
            read.push_back(t.read_ms);
            // The total is summed per run before the median, so its median need not equal the sum
            // of the two medians: captures {1, 5, 3} and reads {5, 1, 3} give medians 3 and 3 but
            // totals {6, 6, 6}, median 6.
            whole.push_back(t.capture_ms + t.read_ms);
            floor.push_back(run_floor(offers, dir.path(), run));
        }
        // The page size is truncated to whole KiB.
        std::printf("bench_ingestion: %d rows, %d KiB page, median of %d runs\n", kRows, int(page.size() / 1024), kRuns);
        std::printf("  capture (parse + serialize)          %8.1f ms\n", median(capture));
        std::printf("  framing + row-by-row store (read)    %8.1f ms\n", median(read));
        std::printf("  captured, framed and stored (total)  %8.1f ms\n", median(whole));
        std::printf("  floor: one transaction, prepared     %8.1f ms\n", median(floor));
        // Both ratios divide medians taken separately, and a ratio of 1 would mean the reading
        // costs no more than the floor.
        std::printf("  ratio read / floor                   %8.2f\n", median(read) / median(floor));
        std::printf("  ratio total / floor                  %8.2f\n", median(whole) / median(floor));
        return 0;
    } catch (const std::exception& e) {
        // Any failure in setup, ingestion or the checks ends the bench with exit status 1 and no
        // figures.
        std::fprintf(stderr, "bench_ingestion: %s\n", e.what());
        return 1;
    }
}
