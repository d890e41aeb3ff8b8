// Feeds fetched on a schedule from a loopback server: a changed feed is imported, an
// unchanged one (304) changes nothing, and a feeds file with a mistake names its line.
#include "jpeg_header.h"
#include "service/cli.h"
#include "service/feed_pictures.h"
#include "service/feed_schedule.h"
#include "service/server.h"
#include "service/store.h"
#include "testing/loopback_server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <vips/vips.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

namespace hh::service {
namespace {

// Reads the whole test data file in binary. Its three items are what the "3 new" checks below
// count.
std::string sample_feed()
{
    std::ifstream in(std::string(HHBJ_SERVICE_TEST_DATA) + "/sample_feed.tsv", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A feed of a few thousand lines, no pictures.
const std::string& many_lines()
{
    // Built once, on first use, and shared by the chunked handlers and by the file written in the
    // import test. It has a header plus 3000 rows. Row 1234, for example, has price 100+334 = 434
    // and cents 10+64 = 74, giving "434.74 CNY". It is "in_stock" because 1234 % 3 is 1, and its
    // brand is Brand34. Rows with i % 3 == 0 are "preorder".
    static const std::string text = [] {
        std::string t = "id\ttitle\tlink\timage_link\tprice\tavailability\tbrand\tgtin\tmpn\n";
        for (int i = 0; i < 3000; ++i)
            t += "S-" + std::to_string(i) + "\t蓝牙耳机 型号 " + std::to_string(i) + "\thttps://shop.example.com/p/" +
                 std::to_string(i) + "\t\t" + std::to_string(100 + i % 900) + "." + std::to_string(10 + i % 90) +
                 " CNY\t" + (i % 3 ? "in_stock" : "preorder") + "\tBrand" + std::to_string(i % 50) + "\t\tM-" +
                 std::to_string(i) + "\n";
        return t;
    }();
    return text;
}

// Answers the sample feed with an ETag, and 304 to a request that names it.
class FeedServer : public testing::LoopbackServer {
public:
    // The route lambda runs when the loopback server starts. Handlers capture this and bump
    // counters from the server's threads.
    FeedServer()
        : LoopbackServer([this](httplib::Server& http, testing::Gate&) {
              http.Get("/feed.tsv", [this](const httplib::Request& req, httplib::Response& res) {
                  ++requests_;
                  // The comparison is exact, quotes included, so any other validator gets the full
                  // body again.
                  if (req.get_header_value("If-None-Match") == "\"v1\"") {
                      ++not_modified_;
                      // Returns before the ETag and body are set, so a 304 carries neither.
                      res.status = 304;
                      return;
                  }
                  res.set_header("ETag", "\"v1\"");
                  res.set_content(sample_feed(), "text/tab-separated-values");
              });
              http.Get("/pictured.tsv", [this](const httplib::Request&, httplib::Response& res) {
                  // The base address is taken at request time, so the picture links point back to
                  // this same server and port.
                  const std::string base = address("");
                  // The first picture is a real PNG, the second is HTML sent as PNG, and the third
                  // has no route at all.
                  res.set_content("id\ttitle\tlink\timage_link\tprice\tavailability\n"
                                  "p1\tPictured\thttps://a.example/p1\t" + base + "/wide.png\t10\tin_stock\n"
                                  "p2\tBroken\thttps://a.example/p2\t" + base + "/broken.png\t10\tin_stock\n"
                                  "p3\tMissing\thttps://a.example/p3\t" + base + "/none.png\t10\tin_stock\n",
                                  "text/tab-separated-values");
              });
              // The feed of many lines, a few bytes at a time, with no length given ahead.
              http.Get("/pieces.tsv", [](const httplib::Request&, httplib::Response& res) {
                  // With no Content-Length, the client learns the end only from sink.done(). Each
                  // call writes at most 7 bytes, so the 3000-line feed arrives over thousands of
                  // calls and lines are split at arbitrary points.
                  res.set_chunked_content_provider("text/tab-separated-values",
                                                   [](size_t offset, httplib::DataSink& sink) {
                                                       const std::string& text = many_lines();
                                                       if (offset >= text.size()) {
                                                           sink.done();
                                                           return true;
                                                       }
                                                       // Passing on write's result stops the provider once
                                                       // the client has gone away.
                                                       return sink.write(text.data() + offset,
                                                                         std::min<size_t>(7, text.size() - offset));
                                                   });
              });
              // Half the feed, then the connection ends.
              http.Get("/cut.tsv", [](const httplib::Request&, httplib::Response& res) {
                  res.set_chunked_content_provider("text/tab-separated-values",
                                                   [](size_t offset, httplib::DataSink& sink) {
                                                       const std::string& text = many_lines();
                                                       // Returning false aborts the response with no final
                                                       // chunk, so the client sees a stream that ends
                                                       // midway. Writes are 4096 bytes, so the stop falls
                                                       // at the first multiple of 4096 at or past half the
                                                       // text.
                                                       if (offset >= text.size() / 2)
                                                           return false;
                                                       return sink.write(text.data() + offset, 4096);
                                                   });
              });
              http.Get("/wide.png", [](const httplib::Request&, httplib::Response& res) {
                  // The 600 by 300 source has a 2:1 ratio, which the 120 by 60 and 400 by 200
                  // JPEGs below keep.
                  res.set_content(png(600, 300), "image/png");
              });
              http.Get("/broken.png", [](const httplib::Request&, httplib::Response& res) {
                  // Only the content type claims a picture, so decoding the body has to be what
                  // rejects it.
                  res.set_content("<html>not a picture</html>", "image/png");
              });
          })
    {
    }
    // Without an argument this points at the feed that carries an ETag.
    std::string address(const std::string& path = "/feed.tsv") const
    {
        return url(QString::fromStdString(path)).toStdString();
    }

    // A grey picture with an alpha channel, as PNG.
    static std::string png(int width, int height)
    {
        // libvips must already be started by the caller. EXPECT is used instead of ASSERT because
        // ASSERT cannot return from a function with a value.
        VipsImage* black = nullptr;
        EXPECT_EQ(vips_black(&black, width, height, "bands", 4, nullptr), 0);
        void* buffer = nullptr;
        size_t length = 0;
        EXPECT_EQ(vips_pngsave_buffer(black, &buffer, &length, nullptr), 0);
        // The bytes are copied into the string before g_free, and the image reference is dropped
        // once it is saved.
        g_object_unref(black);
        std::string bytes(static_cast<const char*>(buffer), length);
        g_free(buffer);
        return bytes;
    }
    int requests() const { return requests_; }
    int not_modified() const { return not_modified_; }

private:
    // Atomic because handlers increment the counters on server threads while the test reads them
    // on its own thread.
    std::atomic_int requests_{0};
    std::atomic_int not_modified_{0};
};

class FeedSchedule : public ::testing::Test {
protected:
    // FirstCatalogue::None leaves the store empty, so offer counts below start at 0. dir_ is
    // declared before store_, so the folder exists when the store opens and outlives it on
    // teardown.
    void SetUp() override { store_ = open_store(dir_.path().toStdString(), "", clock_, FirstCatalogue::None); }

    QTemporaryDir dir_;
    // The fixed time in milliseconds matches kNow in the feed tests times 1000.
    FixedClock clock_{1781529600000};
    std::unique_ptr<Store> store_;
    // Declared last, so it is destroyed first, and no handler is still running when the store and
    // folder go away.
    FeedServer server_;
};

TEST_F(FeedSchedule, AChangedFeedIsImportedAndAnUnchangedOneChangesNothing)
{
    // A feed entry is merchant, address, interval and encoding, here empty. fetch_now(0) fetches
    // entry 0 on the calling thread and returns its summary line.
    FeedScheduler scheduler(*store_, {{"甲店", server_.address(), std::chrono::minutes(60), ""}}, clock_, {});
    const std::string first = scheduler.fetch_now(0);
    EXPECT_NE(first.find("3 new"), std::string::npos) << first;
    EXPECT_EQ(store_->offer_count(), 3);
    const auto version = store_->catalogue_version();
    // The second fetch presents the ETag kept from the first. One 304 and an unchanged
    // catalogue_version show no write took place.
    const std::string second = scheduler.fetch_now(0);
    EXPECT_NE(second.find("not modified (304), nothing changed"), std::string::npos) << second;
    EXPECT_EQ(server_.not_modified(), 1);
    EXPECT_EQ(store_->catalogue_version(), version);
}

TEST_F(FeedSchedule, FetchesOnItsOwnThreadAndStopsAtOnce)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    // The callback runs on the scheduler's thread, hence the mutex around lines.
    FeedScheduler scheduler(*store_, {{"甲店", server_.address(), std::chrono::minutes(60), ""}}, clock_,
                            [&](const std::string& line) {
                                std::lock_guard lock(mutex);
                                lines.push_back(line);
                            });
    // The first fetch happens soon after start. The next is due an hour later, so only one fetch
    // can occur in this test.
    scheduler.start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The 20-second deadline keeps the test from hanging if the fetch never lands. The count check
    // after stop reports the failure.
    while (store_->offer_count() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const auto stopping = std::chrono::steady_clock::now();
    scheduler.stop();
    // stop() must interrupt the hour-long wait instead of sleeping it out.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
    EXPECT_EQ(store_->offer_count(), 3);
    std::lock_guard lock(mutex);
    ASSERT_EQ(lines.size(), 1u) << "one line per fetch; the next one is an hour away";
    EXPECT_EQ(server_.requests(), 1);
}

TEST_F(FeedSchedule, PicturesAreFetchedOnceAndServedAsJpeg)
{
    ASSERT_EQ(jpeg_picture("x", 120, 1000), std::nullopt);  // starts the library for png()
    const std::filesystem::path data = dir_.path().toStdString();
    // The trailing arguments are no callback, default fetch limits and the folder where fetched
    // pictures are kept.
    FeedScheduler scheduler(*store_, {{"甲店", server_.address("/pictured.tsv"), std::chrono::minutes(60), ""}},
                            clock_, {}, {}, data);
    const std::string line = scheduler.fetch_now(0);
    EXPECT_NE(line.find("3 new"), std::string::npos) << line;
    // Only the valid PNG is fetched, out of three. The summary names the failing broken.png
    // address.
    EXPECT_NE(line.find("1 of 3 pictures fetched"), std::string::npos) << line;
    EXPECT_NE(line.find("broken.png"), std::string::npos) << line;
    // Offers from this feed are numbered from 100001 in feed order, so 100001 is p1 and 100002 is
    // p2.
    const auto pictured = store_->offer_by_number(100001);
    ASSERT_TRUE(pictured);
    ASSERT_EQ(pictured->name, "Pictured");

    Server server(*store_, [](const std::string&) {});
    server.serve_kept_pictures(data);
    // Port 0 lets the system choose a free port, and start returns the one chosen.
    const int port = server.start("127.0.0.1", 0);
    httplib::Client client("127.0.0.1", port);
    const test::JpegHeaderReader jpeg;
    // Both sizes are scaled from the 600 by 300 source: 120 by 60 for the small picture and 400 by
    // 200 for the big one.
    for (const auto& [path, width, height] : {std::tuple{"/pic/" + pictured->product_code + ".jpg", 120, 60},
                                              std::tuple{"/pic/" + pictured->product_code + "_big.jpg", 400, 200}}) {
        const auto res = client.Get(path.c_str());
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_EQ(res->get_header_value("Content-Type"), "image/jpeg");
        const auto size = jpeg.read(res->body);
        EXPECT_EQ(size.width, width) << path;
        EXPECT_EQ(size.height, height) << path;
    }
    // The broken one keeps a drawn picture.
    const auto broken = store_->offer_by_number(100002);
    ASSERT_TRUE(broken);
    const auto res = client.Get(("/pic/" + broken->product_code + ".jpg").c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // The broken picture was not kept, yet its offer still gets a 120-wide JPEG, drawn in its
    // place.
    EXPECT_EQ(jpeg.read(res->body).width, 120);
    server.stop();
}

// What a store holds of its offers, in offer order.
std::vector<std::string> offers_in(Store& store)
{
    // Each offer becomes one line with its number and all imported fields, so whole stores compare
    // by vector equality, numbering included.
    std::vector<std::string> rows;
    for (const Offer& o : store.catalogue().offers)
        rows.push_back(std::to_string(o.offer_number) + " " + o.product_code + " " + o.merchant + " " + o.name + " " +
                       o.keyword + " " + std::to_string(o.price_cents) + " " + o.availability + " " + o.link + " " +
                       o.brand + " " + o.gtin + " " + o.mpn);
    return rows;
}

// Nothing of a fetched feed stays in the folder once its import is over.
std::vector<std::string> feed_files_in(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    // Non-recursive, and it counts any name containing "feed" anywhere.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find("feed") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

TEST_F(FeedSchedule, AFeedServedInSmallPiecesImportsAsTheSameFileDoes)
{
    const std::filesystem::path root = dir_.path().toStdString();
    const std::string file = (root / "lines.tsv").string();
    std::ofstream(file, std::ios::binary) << many_lines();
    const auto import = [&](const std::string& data, const std::string& where) {
        std::ostringstream out, err;
        // "--catalogue none" keeps the demo catalogue out, so only the 3000 feed rows are
        // compared.
        const int code = run_command_line({"import", "--merchant", "甲店", "--catalogue", "none", "--data", data, where},
                                          out, err, clock_);
        EXPECT_EQ(code, 0) << err.str();
    };
    import((root / "from-file").string(), file);
    import((root / "from-address").string(), server_.address("/pieces.tsv"));
    const std::filesystem::path scheduled = root / "scheduled";
    {
        const auto store = open_store(scheduled, "", clock_, FirstCatalogue::None);
        // The same address as the CLI import, but fetched by the scheduler into its own folder.
        FeedScheduler scheduler(*store, {{"甲店", server_.address("/pieces.tsv"), std::chrono::minutes(60), ""}}, clock_,
                                {}, {}, scheduled);
        const std::string line = scheduler.fetch_now(0);
        EXPECT_NE(line.find("3000 new"), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << "one line a fetch: " << line;
    }
    // The file import is the reference, and both network paths must match it row for row.
    const auto expected = offers_in(*open_store(root / "from-file", "", clock_, FirstCatalogue::None));
    ASSERT_EQ(expected.size(), 3000u);
    EXPECT_EQ(offers_in(*open_store(root / "from-address", "", clock_, FirstCatalogue::None)), expected);
    EXPECT_EQ(offers_in(*open_store(scheduled, "", clock_, FirstCatalogue::None)), expected);
    // Temporary files holding the download are gone after import, in both the CLI and the
    // scheduler folders.
    EXPECT_TRUE(feed_files_in(root / "from-address").empty());
    EXPECT_TRUE(feed_files_in(scheduled).empty());
}

TEST_F(FeedSchedule, AFeedCutShortOrTooLargeChangesNothingAndLeavesNothingBehind)
{
    const std::filesystem::path data = dir_.path().toStdString();
    FetchLimits small;
    // One byte below the full feed, so /pieces.tsv exceeds the limit by exactly one byte.
    small.max_bytes = many_lines().size() - 1;
    FeedScheduler scheduler(*store_, {{"甲店", server_.address("/cut.tsv"), std::chrono::minutes(60), ""},
                                      {"甲店", server_.address("/pieces.tsv"), std::chrono::minutes(60), ""}},
                            clock_, {}, small, data);
    const struct {
        size_t feed;
        const char* says;
    } cases[] = {{0, "failed, nothing changed"}, {1, "is larger than"}};
    for (const auto& c : cases) {
        const std::string line = scheduler.fetch_now(c.feed);
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        // The store stays empty after each case, and no partial download is left in the folder.
        EXPECT_EQ(store_->offer_count(), 0);
        EXPECT_TRUE(feed_files_in(data).empty());
    }
}

TEST_F(FeedSchedule, AFailedFetchChangesNothingAndSaysSo)
{
    // The first feed points at loopback port 1, and the second at a local path that does not
    // exist. Plain file paths are accepted as feed addresses.
    FeedScheduler scheduler(*store_, {{"甲店", "http://127.0.0.1:1/none.tsv", std::chrono::minutes(1), ""},
                                      {"乙店", dir_.filePath("missing.tsv").toStdString(), std::chrono::minutes(1), ""}},
                            clock_, {});
    for (size_t i = 0; i < 2; ++i) {
        const std::string line = scheduler.fetch_now(i);
        EXPECT_NE(line.find("failed, nothing changed"), std::string::npos) << line;
    }
    EXPECT_EQ(store_->offer_count(), 0);
}

TEST(FeedsFile, EachMistakeNamesItsLine)
{
    QTemporaryDir dir;
    struct Case {
        const char* text;
        const char* error;  // nullptr: read
    };
    const Case cases[] = {
        {"# merchant, address, minutes\n甲店\thttps://a.example/feed.xml\t30\n\n乙店\t/srv/b.tsv\t5\tGBK\n", nullptr},
        {"甲店 https://a.example/feed.xml 30\n", "line 1"},
        {"甲店\thttps://a.example/feed.xml\t0\n", "line 1"},
        {"# x\n甲店\thttps://a.example/feed.xml\tsoon\n", "line 2"},
        {"\thttps://a.example/feed.xml\t30\n", "line 1"},
        {"甲店\thttps://a.example/feed.xml\t30\tlatin1\n", "line 1"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.filePath("feeds.txt").toStdString();
        // The same file is rewritten for each case. ofstream truncates it, so no earlier case
        // leaks into the next.
        std::ofstream(path) << c.text;
        if (!c.error) {
            const auto feeds = read_feeds_file(path);
            ASSERT_EQ(feeds.size(), 2u);
            EXPECT_EQ(feeds[0].interval, std::chrono::minutes(30));
            EXPECT_EQ(feeds[1].encoding, "GBK");
            continue;
        }
        try {
            read_feeds_file(path);
            // Reached only if nothing was thrown. An exception other than runtime_error escapes
            // the catch and fails the test.
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace hh::service
