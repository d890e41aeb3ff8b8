// Times a search end to end in the real main window: from the click on the search button
// to the moment the last row is stored, the count is shown and the grid has painted it,
// for pages of 24, 200 and 1,000 rows served on loopback, and for 24 rows right after a
// page of 1,067 (what a search pays for the one before it). The floor is the same page
// fetched with libcurl, captured, cut into rows and stored in one transaction with
// prepared statements. Each run searches a new word with new product codes, so the
// thumbnails of a new word are fetched as a user's first search would.
//
// Without an X server (no DISPLAY) the window runs on the offscreen platform; the
// figures name the platform used.
//
// HHBJ_BENCH_SIZES (e.g. "24,1000") and HHBJ_BENCH_RUNS narrow a run, for a profiler.
// HHBJ_BENCH_TRACE=1 prints, per search, when the page reached the window, when its
// reading ended, and every paint of the progress panel and of the grid, in ms from the click.
#include "bench/bench_util.h"
#include "platform/cell_text.h"
#include "platform/page_capture.h"
#include "platform/page_holder.h"
#include "platform/page_text.h"
#include "platform/text_codec.h"
#include "shell/error_report.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "store/database.h"
#include "store/sqlite.h"
#include "testing/service_pages.h"
#include "testing/test_support.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

using namespace hh;
using namespace hh::testing;
using Stopwatch = std::chrono::steady_clock;

namespace {

std::vector<int> sizes()
{
    std::vector<int> out;
    for (const QByteArray& part : qgetenv("HHBJ_BENCH_SIZES").split(','))
        if (const int n = part.trimmed().toInt(); n > 0)
            out.push_back(n);
    return out.empty() ? std::vector<int>{24, 200, 1000} : out;
}

int runs()
{
    const int n = qEnvironmentVariableIntValue("HHBJ_BENCH_RUNS");
    return n > 0 ? n : 3;
}

double ms(Stopwatch::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

QString word_for(int rows, int run, const char* who)
{
    return QStringLiteral("w%1x%2%3").arg(rows).arg(run).arg(QLatin1String(who));
}

// The page of `rows` offers whose codes are unique to the word.
QByteArray page_for(const QString& word, int rows, const QString& host)
{
    QVector<OfferCells> offers;
    for (int i = 1; i <= rows; ++i) {
        OfferCells o;
        o.offer_number = QString::number(100000 + i);
        o.product_code = word + QStringLiteral("P%1").arg(i);
        o.product_name = QStringLiteral("测试商品 %1 正品").arg(i);
        o.thumbnail_url = "http://" + host + "/pic/" + o.product_code + ".jpg";
        o.large_picture_url = o.thumbnail_url;
        o.popularity = QString::number((i * 37) % 5000);
        o.price = QStringLiteral("%1.50").arg(10 + i);
        o.merchant = i % 3 ? QStringLiteral("京东商城") : QStringLiteral("淘宝网");
        o.favourite = i % 9 ? "No" : "Yes";
        offers << o;
    }
    return to_gbk(result_page(offers));
}

// The pages by word; filled before the server is asked for them.
struct Pages {
    std::mutex mutex;
    std::map<QString, QByteArray> by_word;
};

class Floor {
public:
    Floor(const QString& path) : db_(Database::open(path, database_password()))
    {
        curl_ = curl_easy_init();
        if (!curl_)
            throw std::runtime_error("no curl handle");
    }
    ~Floor() { curl_easy_cleanup(curl_); }

    double run(const QByteArray& url, int expected_rows)
    {
        const auto t0 = Stopwatch::now();
        QByteArray body;
        curl_easy_setopt(curl_, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
            static_cast<QByteArray*>(out)->append(p, qsizetype(s * n));
            return s * n;
        });
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(curl_) != CURLE_OK)
            throw std::runtime_error("the floor's fetch failed");
        PageText page;
        page.set_text(capture_page(body, "text/html; charset=gbk"));
        QStringList lines;
        for (int n = 0; n < page.line_count(); ++n)
            lines << page.page_line(n);
        db_->exec("BEGIN");
        sqlite3_stmt* cxnr = prepare("insert into cxnr (bh, cph, cpmc, xtp, dtp, rc, jg, cplj, sjlx, cxsj, hdxx,"
                                     " \"check\") values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_stmt* tpb = prepare("insert into tpb (word, tpid, bh) values ('floor', ?, ?)");
        int stored = 0;
        for (int n = 0; n < lines.size(); ++n) {
            if (!lines[n].contains(QLatin1String("<TR>")))
                continue;
            auto cell = [&](int k) { return n + k < lines.size() ? decode_references(cell_value(lines[n + k])) : QString(); };
            bool ok = false;
            const qint64 number = cell(1).toLongLong(&ok);
            if (!ok)
                continue;
            sqlite3_reset(cxnr);
            sqlite3_bind_int64(cxnr, 1, number);
            std::vector<QByteArray> keep;
            for (int k = 2; k <= 11; ++k) {
                keep.push_back(cell(k).toUtf8());
                sqlite3_bind_text(cxnr, k, keep.back().constData(), int(keep.back().size()), SQLITE_TRANSIENT);
            }
            const QByteArray check = (n + 13 < lines.size() && lines[n + 13].contains("Yes"))
                                         ? QStringLiteral("已收藏").toUtf8()
                                         : QStringLiteral("点击收藏").toUtf8();
            sqlite3_bind_text(cxnr, 12, check.constData(), int(check.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(cxnr) != SQLITE_DONE)
                detail::throw_engine_error(db_->handle());
            sqlite3_reset(tpb);
            sqlite3_bind_text(tpb, 1, keep[0].constData(), int(keep[0].size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(tpb, 2, number);
            if (sqlite3_step(tpb) != SQLITE_DONE)
                detail::throw_engine_error(db_->handle());
            ++stored;
        }
        sqlite3_finalize(cxnr);
        sqlite3_finalize(tpb);
        db_->exec("COMMIT");
        const double took = ms(Stopwatch::now() - t0);
        if (stored != expected_rows)
            throw std::runtime_error("the floor stored the wrong number of rows");
        db_->exec("delete from cxnr");
        return took;
    }

private:
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_->handle(), sql, -1, &st, nullptr) != SQLITE_OK)
            detail::throw_engine_error(db_->handle());
        return st;
    }

    std::unique_ptr<Database> db_;
    CURL* curl_ = nullptr;
};

// Notes when the results grid paints with the count of the expected search shown, and
// ends the event loop that waits for it.
class PaintWatch : public QObject {
public:
    PaintWatch(MainWindow& window) : window_(window) {}
    void expect(const QString& status, QEventLoop* loop)
    {
        status_ = status;
        loop_ = loop;
        done_ = false;
    }
    bool done() const { return done_; }
    Stopwatch::time_point at() const { return at_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !done_ && window_.status_text() == status_) {
            done_ = true;
            at_ = Stopwatch::now();
            if (loop_)
                loop_->quit();
        }
        return false;
    }

private:
    MainWindow& window_;
    QString status_;
    QEventLoop* loop_ = nullptr;
    bool done_ = true;
    Stopwatch::time_point at_;
};

// With HHBJ_BENCH_TRACE set: what happened when, in ms from the click.
class Trace : public QObject {
public:
    void watch(QObject* panel, QObject* grid, QObject* page)
    {
        panel_ = panel;
        grid_ = grid;
        page_ = page;
        qApp->installEventFilter(this);
    }
    // The grid and the page loader are made with the results view, when it first shows.
    void watch_grid(QObject* grid) { grid_ = grid; }
    void watch_page(QObject* page) { page_ = page; }
    void start()
    {
        clock_.start();
        marks_.clear();
    }
    void mark(const char* what)
    {
        if (clock_.isValid())
            marks_.push_back({clock_.nsecsElapsed() / 1e6, what});
    }
    void print(const QString& word) const
    {
        std::printf("  trace %s:", qPrintable(word));
        for (const auto& [at, what] : marks_)
            std::printf(" %s@%.1f", what, at);
        std::printf("\n");
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Watching the whole application: the first event after a paint marks its end.
        if (painting_) {
            painting_ = false;
            mark("painted");
        }
        if (event->type() == QEvent::Paint && (watched == panel_ || watched == grid_)) {
            mark(watched == panel_ ? "panel-paint" : "grid-paint");
            painting_ = true;
        } else if (event->type() == QEvent::MetaCall && watched == page_) {
            mark("page-arrives");
        }
        return false;
    }

private:
    QObject* panel_ = nullptr;
    QObject* grid_ = nullptr;
    QObject* page_ = nullptr;
    bool painting_ = false;
    QElapsedTimer clock_;
    std::vector<std::pair<double, const char*>> marks_;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    HhbjApplication app(argc, argv);
    try {
        MessageSeam::set_handler([](const MessageRequest& r) {
            std::fprintf(stderr, "message: %s\n", r.text.toUtf8().constData());
            return true;
        });
        install_error_report();
        curl_global_init(CURL_GLOBAL_DEFAULT);

        auto pages = std::make_shared<Pages>();
        LoopbackServer server([pages](httplib::Server& s, Gate&) {
            s.Get("/ListAll.aspx", [pages](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(pages->mutex);
                const auto found = pages->by_word.find(QString::fromStdString(req.get_param_value("word")));
                if (found == pages->by_word.end()) {
                    res.status = 404;
                    return;
                }
                res.set_content(found->second.toStdString(), "text/html; charset=gbk");
            });
            s.Get("/RandomUser.aspx", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(to_gbk(result_page({})).toStdString(), "text/html; charset=gbk");
            });
            s.Get(R"(/pic/([^/]+)\.jpg)", [](const httplib::Request& req, httplib::Response& res) {
                res.set_content(picture_bytes(QString::fromStdString(req.matches[1])).toStdString(), "image/jpeg");
            });
        });
        const std::vector<int> kSizes = sizes();
        const int kRuns = runs();
        // The small page after a large one: the large page is searched untimed first.
        constexpr int kLargeBefore = 1067;
        constexpr int kSmallAfter = 24;
        for (int rows : kSizes)
            for (int run = 0; run < kRuns; ++run)
                for (const char* who : {"win", "floor"}) {
                    const QString word = word_for(rows, run, who);
                    pages->by_word[word] = page_for(word, rows, server.host());
                }
        for (int run = 0; run < kRuns; ++run)
            for (const char* tag : {"landed", "coming"}) {
                const QString large = word_for(kLargeBefore, run, tag);
                pages->by_word[large] = page_for(large, kLargeBefore, server.host());
                for (const char* who : {"win", "floor"}) {
                    const QString small = word_for(kSmallAfter, run, tag) + who;
                    pages->by_word[small] = page_for(small, kSmallAfter, server.host());
                }
            }

        TempWorkDir dir;
        dir.make_db();
        {
            QFile ini(dir.file("hhbj.ini"));
            if (!ini.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot write hhbj.ini");
            ini.write(("service_host=" + server.host() + "\nversion_host=" + server.host() +
                       "\nbrowser_command=/bin/true\nwatch_minutes=0\n")
                          .toUtf8());
        }
        QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
        MainWindow window;
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            throw std::runtime_error("the window was not shown");
        if (!wait_until([&] { return window.is_ready(); }, 5000))
            throw std::runtime_error("the window did not start");
        // The account page of the first start is read as a result page of no rows.
        wait_until([&] { return window.status_text().contains(QStringLiteral("本次搜索结果有")); }, 5000);

        auto* start_edit = window.findChild<QLineEdit*>("start_word_edit");
        auto* start_button = window.findChild<QPushButton*>("start_search_button");
        if (!start_edit || !start_button)
            throw std::runtime_error("a control is missing");
        PaintWatch watch(window);
        const bool tracing = !qEnvironmentVariableIsEmpty("HHBJ_BENCH_TRACE");
        Trace trace;
        if (tracing) {
            auto* panel = window.findChild<QWidget*>("progress_panel");
            if (!panel)
                throw std::runtime_error("the progress panel is missing");
            trace.watch(panel, nullptr, nullptr);
        }
        // The results view is made when the first search shows it: its controls are found
        // right after that click, before the grid's first paint.
        QLineEdit* word_edit = nullptr;
        QPushButton* search_button = nullptr;
        auto find_results_view = [&] {
            word_edit = window.findChild<QLineEdit*>("word_edit");
            search_button = window.findChild<QPushButton*>("search_button");
            auto* grid = window.findChild<QAbstractItemView*>("results_grid");
            if (!word_edit || !search_button || !grid)
                throw std::runtime_error("a control of the results view is missing");
            grid->viewport()->installEventFilter(&watch);
            trace.watch_grid(grid->viewport());
            if (tracing) {
                auto* page = window.findChild<PageHolder*>("search_page");
                if (!page)
                    throw std::runtime_error("the search page is missing");
                trace.watch_page(page);
                // Connected after the view's own handler, so this marks the end of the reading.
                QObject::connect(page, &PageHolder::document_complete, &trace, [&trace] { trace.mark("read-ends"); });
            }
        };

        Floor floor(dir.make_db("floor.dat"));
        const QString base = "http://" + server.host() + "/ListAll.aspx?word=";
        std::printf("bench_search_window: platform %s, median of %d runs\n",
                    qPrintable(QGuiApplication::platformName()), kRuns);
        std::printf("  %6s %12s %12s %8s\n", "rows", "window ms", "floor ms", "ratio");
        bool first = true;
        // Searches the word and waits for its count and the grid's paint; the time from
        // the click to that paint.
        auto search = [&](const QString& word, int rows) {
            // The count of the run before would otherwise match at once.
            window.set_status(QString());
            // Waits as the program's own loop does: woken by each event, not polling
            // (a poll sleeps up to 10 ms before it sees each event of the search).
            QEventLoop loop;
            QTimer deadline;
            deadline.setSingleShot(true);
            QObject::connect(&deadline, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
            deadline.start(120000);
            watch.expect(QStringLiteral("本次搜索结果有: %1 条记录").arg(rows), &loop);
            const auto t0 = Stopwatch::now();
            trace.start();
            if (first) {
                start_edit->setText(word);
                QTest::mouseClick(start_button, Qt::LeftButton);
                find_results_view();
                first = false;
            } else {
                word_edit->setText(word);
                QTest::mouseClick(search_button, Qt::LeftButton);
            }
            if (!watch.done() && loop.exec() != 0)
                throw std::runtime_error("the search did not end: " + window.status_text().toStdString());
            if (tracing)
                trace.print(word);
            return ms(watch.at() - t0);
        };
        auto floor_run = [&](const QString& word, int rows) {
            return floor.run(QUrl::toPercentEncoding(word).prepend(base.toUtf8()), rows);
        };
        for (int rows : kSizes) {
            std::vector<double> window_ms, floor_ms;
            for (int run = 0; run < kRuns; ++run) {
                window_ms.push_back(search(word_for(rows, run, "win"), rows));
                floor_ms.push_back(floor_run(word_for(rows, run, "floor"), rows));
                // Lets the thumbnails of this search land before the next one is timed.
                QTest::qWait(300);
            }
            const double w = bench::median(window_ms), f = bench::median(floor_ms);
            std::printf("  %6d %12.1f %12.1f %8.2f\n", rows, w, f, w / f);
        }
        // Twice: once when the large page's thumbnails have all landed, so only its rows
        // are left to pay for, and once 300 ms after it, with its thumbnails still coming
        // (the fetch and the loopback server that makes the pictures share the machine).
        for (const bool landed : {true, false}) {
            std::vector<double> window_ms, floor_ms;
            for (int run = 0; run < kRuns; ++run) {
                const char* tag = landed ? "landed" : "coming";
                search(word_for(kLargeBefore, run, tag), kLargeBefore);
                if (landed)
                    wait_until([&] { return window.thumbnail_fetches_running() == 0; }, 120000);
                else
                    QTest::qWait(300);
                window_ms.push_back(search(word_for(kSmallAfter, run, tag) + "win", kSmallAfter));
                floor_ms.push_back(floor_run(word_for(kSmallAfter, run, tag) + "floor", kSmallAfter));
                QTest::qWait(300);
            }
            const double w = bench::median(window_ms), f = bench::median(floor_ms);
            std::printf("  %2d after %4d, %s %7.1f %12.1f %8.2f\n", kSmallAfter, kLargeBefore,
                        landed ? "its pictures in" : "pictures coming", w, f, w / f);
        }
        curl_global_cleanup();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_search_window: %s\n", e.what());
        return 1;
    }
}
