// Reading feeds: each kind of good and bad entry, both layouts, plain and gzip, and
// the feeds that must change nothing.
#include "service/feed.h"
#include "service/gbk.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

namespace hh::service {
namespace {

// Sale periods are judged against this time in seconds, so "sale running" contains it and "sale
// over" ends before it.
constexpr std::int64_t kNow = 1781529600;  // 2026-06-15T13:20:00Z

std::string gzipped(const std::string& plain)
{
    z_stream z{};
    // Adding 16 to MAX_WBITS makes deflate write a gzip header and trailer instead of a zlib
    // wrapper.
    EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound plus slack makes the buffer large enough for a single Z_FINISH call to finish
    // the stream.
    std::string out(deflateBound(&z, uLong(plain.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Trims the buffer to the bytes actually produced.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string file(const std::string& name)
{
    std::ifstream in(std::string(HHBJ_SERVICE_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ParsedFeed parse(const std::string& bytes, const std::string& encoding = {})
{
    FeedReading reading;
    reading.encoding = encoding;
    reading.now_s = kNow;
    // Without this, a feed made mostly of bad lines would be refused as a whole instead of
    // reporting each line.
    reading.max_bad_share = 1.0;  // the cases are mostly bad on purpose
    return parse_feed(bytes, reading);
}

// Ten columns, and every case line below supplies its cells in this order.
const char* kHeader = "id\ttitle\tlink\tprice\tsale_price\tsale_price_effective_date\tavailability\tbrand\tgtin\tmpn\n";

TEST(Feed, EachLineIsTakenOrSkippedWithItsReason)
{
    struct Case {
        const char* name;
        const char* line;
        const char* attribute;  // nullptr: taken
        std::int64_t price_cents;
    };
    const Case cases[] = {
        {"good", "a1\tiPod\thttps://s.example/a1\t199.00 CNY\t\t\tin_stock\tApple\t0885909950805\tX1", nullptr, 19900},
        {"no currency is CNY", "a1\tiPod\thttps://s.example/a1\t199\t\t\tout_of_stock\t\t\t", nullptr, 19900},
        {"sale running", "a1\tiPod\thttps://s.example/a1\t199 CNY\t150 CNY\t2026-06-01T00:00+08:00/2026-06-30T23:59+08:00\tpreorder\t\t\t",
         nullptr, 15000},
        {"sale over", "a1\tiPod\thttps://s.example/a1\t199 CNY\t150 CNY\t2026-05-01T00:00Z/2026-05-31T23:59:59Z\tbackorder\t\t\t",
         nullptr, 19900},
        {"sale without period", "a1\tiPod\thttps://s.example/a1\t199 CNY\t150.5 CNY\t\tin stock\t\t\t", nullptr, 15050},
        {"missing id", "\tiPod\thttps://s.example/a1\t199 CNY\t\t\tin_stock\t\t\t", "id", 0},
        {"missing title", "a1\t \thttps://s.example/a1\t199 CNY\t\t\tin_stock\t\t\t", "title", 0},
        {"link not on the web", "a1\tiPod\tfile:///etc/passwd\t199 CNY\t\t\tin_stock\t\t\t", "link", 0},
        {"missing price", "a1\tiPod\thttps://s.example/a1\t\t\t\tin_stock\t\t\t", "price", 0},
        {"price that is no price", "a1\tiPod\thttps://s.example/a1\tcheap\t\t\tin_stock\t\t\t", "price", 0},
        {"negative price", "a1\tiPod\thttps://s.example/a1\t-5 CNY\t\t\tin_stock\t\t\t", "price", 0},
        {"other currency", "a1\tiPod\thttps://s.example/a1\t29.99 USD\t\t\tin_stock\t\t\t", "price", 0},
        {"bad sale price", "a1\tiPod\thttps://s.example/a1\t199 CNY\tfree\t\tin_stock\t\t\t", "sale_price", 0},
        {"bad sale period", "a1\tiPod\thttps://s.example/a1\t199 CNY\t150 CNY\tsoon\tin_stock\t\t\t",
         "sale_price_effective_date", 0},
        {"unknown availability", "a1\tiPod\thttps://s.example/a1\t199 CNY\t\t\tmaybe\t\t\t", "availability", 0},
        {"wrong check digit", "a1\tiPod\thttps://s.example/a1\t199 CNY\t\t\tin_stock\t\t4006381333932\t", "gtin", 0},
        {"GTIN of 11 digits", "a1\tiPod\thttps://s.example/a1\t199 CNY\t\t\tin_stock\t\t40063813339\t", "gtin", 0},
        {"too few cells", "a1\tiPod\thttps://s.example/a1", "", 0},
    };
    for (const auto& c : cases) {
        const ParsedFeed feed = parse(std::string(kHeader) + c.line + "\n");
        EXPECT_EQ(feed.entries, 1) << c.name;
        if (!c.attribute) {
            ASSERT_EQ(feed.items.size(), 1u) << c.name;
            EXPECT_TRUE(feed.problems.empty()) << c.name << ": " << feed.problems.front().reason;
            EXPECT_EQ(feed.items[0].price_cents, c.price_cents) << c.name;
        } else {
            EXPECT_TRUE(feed.items.empty()) << c.name;
            ASSERT_EQ(feed.problems.size(), 1u) << c.name;
            EXPECT_EQ(feed.problems[0].where, 2) << c.name;
            EXPECT_EQ(feed.problems[0].attribute, c.attribute) << c.name;
            EXPECT_FALSE(feed.problems[0].reason.empty()) << c.name;
        }
    }
}

TEST(Feed, ASecondLineWithTheSameIdIsSkipped)
{
    const ParsedFeed feed = parse(std::string(kHeader) + "a1\tone\thttps://s.example/1\t1\t\t\tin_stock\t\t\t\n"
                                  "a1\ttwo\thttps://s.example/2\t2\t\t\tin_stock\t\t\t\n");
    ASSERT_EQ(feed.items.size(), 1u);
    EXPECT_EQ(feed.items[0].title, "one");
    ASSERT_EQ(feed.problems.size(), 1u);
    EXPECT_EQ(feed.problems[0].where, 3);
    EXPECT_EQ(feed.problems[0].attribute, "id");
}

TEST(Feed, GtinsAreNormalisedToFourteenDigits)
{
    struct Case {
        const char* text;
        const char* gtin;  // empty: refused
    };
    // Valid 8-, 12-, 13- and 14-digit codes are left-padded with zeros to 14 digits. A wrong check
    // digit, a non-digit, all zeros or empty input is refused.
    const Case cases[] = {
        {"96385074", "00000096385074"},        {"885909950805", "00885909950805"},
        {"0885909950805", "00885909950805"},   {"4006381333931", "04006381333931"},
        {"04006381333931", "04006381333931"},  {"4006381333932", ""},
        {"400638133393", ""},                  {"40063813339x", ""},
        {"00000000000000", ""},                {"", ""},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(normalised_gtin(c.text, reason), c.gtin) << c.text;
        // A reason is given exactly when the code is refused, including for empty input.
        EXPECT_EQ(reason.empty(), *c.gtin != 0) << c.text;
    }
}

TEST(Feed, BothLayoutsPlainAndGzip)
{
    for (const bool compressed : {false, true}) {
        for (const char* name : {"sample_feed.tsv", "sample_feed.xml"}) {
            const std::string plain = file(name);
            ASSERT_FALSE(plain.empty()) << name;
            // No layout or compression hint is passed, so plain versus gzip and TSV versus XML
            // must both be detected from the bytes.
            const ParsedFeed feed = parse(compressed ? gzipped(plain) : plain);
            EXPECT_TRUE(feed.problems.empty()) << name;
            ASSERT_GE(feed.items.size(), 2u) << name;
            EXPECT_EQ(feed.items[0].gtin, "00885909950805") << name;
            EXPECT_EQ(feed.items[0].brand, "Apple") << name;
            EXPECT_EQ(feed.items[0].availability, "in_stock") << name;
        }
    }
    const ParsedFeed xml = parse(file("sample_feed.xml"));
    EXPECT_EQ(xml.items[0].title, "Apple iPod touch 32GB Blue") << "plain RSS title";
    EXPECT_EQ(xml.items[0].link, "https://mall.example.com/item/B-7");
    EXPECT_EQ(xml.items[1].title, "华为 MatePad 11 & 键盘") << "CDATA";
    EXPECT_EQ(xml.items[1].availability, "backorder");
    EXPECT_EQ(xml.items[1].mpn, "DBY-W09");
    // A price of 2699 yuan is stored as 269900 cents.
    EXPECT_EQ(xml.items[1].price_cents, 269900);
}

TEST(Feed, GbkAsDeclaredOrAsTold)
{
    const std::string xml = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
                            "<rss version=\"2.0\" xmlns:g=\"http://base.google.com/ns/1.0\"><channel><item>"
                            "<g:id>1</g:id><g:title>" + utf8_to_gbk("小米 手环") + "</g:title>"
                            "<g:link>https://s.example/1</g:link><g:price>9 CNY</g:price>"
                            "<g:availability>in_stock</g:availability></item></channel></rss>";
    // No encoding is passed here, so the GBK declaration in the XML prolog alone must drive
    // decoding.
    const ParsedFeed declared = parse(xml);
    ASSERT_EQ(declared.items.size(), 1u);
    EXPECT_EQ(declared.items[0].title, "小米 手环");

    const std::string tsv = utf8_to_gbk(std::string(kHeader) + "1\t小米 手环\thttps://s.example/1\t9\t\t\tin_stock\t\t\t\n");
    // TSV has no declaration, so the encoding comes from FeedReading.
    const ParsedFeed told = parse(tsv, "GBK");
    ASSERT_EQ(told.items.size(), 1u);
    EXPECT_EQ(told.items[0].title, "小米 手环");
}

TEST(Feed, FeedsThatChangeNothing)
{
    const std::string xml = file("sample_feed.xml");
    const std::string zipped = gzipped(xml);
    std::string many_bad = kHeader;
    for (int i = 0; i < 10; ++i)
        many_bad += "a" + std::to_string(i) + "\tx\thttps://s.example/\t" + (i < 8 ? "1" : "free") + "\t\t\tin_stock\t\t\t\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"blank", " \n\n"},
        {"header only", kHeader},
        {"XML cut off", xml.substr(0, xml.size() / 2)},
        {"XML without items", "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel></channel></rss>"},
        {"gzip cut off", zipped.substr(0, zipped.size() - 12)},
        {"gzip cut early", zipped.substr(0, 20)},
        {"more than a tenth bad", many_bad},
        {"no id column", "title\tprice\nx\t1\n"},
    };
    for (const auto& c : cases) {
        FeedReading reading;
        reading.now_s = kNow;
        // The default bad-line share is used here, not the 1.0 set by parse().
        EXPECT_THROW(parse_feed(c.bytes, reading), FeedRefused) << c.name;
    }
    // A tenth bad is still taken.
    FeedReading reading;
    std::string tenth_bad = kHeader;
    for (int i = 0; i < 10; ++i)
        tenth_bad += "a" + std::to_string(i) + "\tx\thttps://s.example/\t" + (i < 9 ? "1" : "free") + "\t\t\tin_stock\t\t\t\n";
    // With one bad line in ten the feed is taken, and the nine good rows remain.
    EXPECT_EQ(parse_feed(tenth_bad, reading).items.size(), 9u);
}

// A feed source handing out its bytes a few at a time, as a slow file or a network might.
class Trickle final : public FeedBytes {
public:
    Trickle(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
    // Hands out at most piece bytes per call and returns 0 once all bytes are given.
    size_t read(char* into, size_t room) override
    {
        const size_t n = std::min({room, piece_, bytes_.size() - at_});
        std::copy_n(bytes_.data() + at_, n, into);
        at_ += n;
        return n;
    }

private:
    std::string bytes_;
    size_t piece_;
    size_t at_ = 0;
};

// Lines, items, the gzip stream and the first characters that tell the layout all cross
// the reader's pieces; what it reads must not depend on where they are cut.
TEST(Feed, ReadAPieceAtATimeAsAWhole)
{
    std::string long_lines = kHeader;
    // Titles vary from 0 to 199 x's, every seventh row has mpn "m", and rows 1, 501 and so on up
    // to 2501 carry an extra cell. Lines end in CR LF and the last has no line end.
    for (int i = 0; i < 3000; ++i)
        long_lines += "id" + std::to_string(i) + "	" + std::string(size_t(i % 200), 'x') + " title	https://s.example/" +
                      std::to_string(i) + "	" + std::to_string(1 + i) + "			in_stock			" + (i % 7 ? "" : "m") +
                      (i % 500 == 1 ? "\tone cell too many" : "") + "\r\n";
    long_lines += "last\tno line end\thttps://s.example/l\t5\t\t\tin_stock\t\t\t";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"TSV", file("sample_feed.tsv")},
        {"TSV gzip", gzipped(file("sample_feed.tsv"))},
        {"XML", file("sample_feed.xml")},
        {"XML gzip", gzipped(file("sample_feed.xml"))},
        {"long lines, CR LF, one not ended", long_lines},
        {"the same gzip", gzipped(long_lines)},
        {"byte order mark and blank lines first", "\xEF\xBB\xBF" + std::string(kHeader) + "\n\n" +
                                                      "a\tx\thttps://s.example/a\t1\t\t\tin_stock\t\t\t\n"},
    };
    FeedReading reading;
    reading.now_s = kNow;
    for (const auto& c : cases) {
        const ParsedFeed whole = parse_feed(c.bytes, reading);
        ASSERT_FALSE(whole.items.empty()) << c.name;
        // Pieces of 1, 7 and 4096 bytes split every token, the gzip header and the first
        // characters at different points.
        for (const size_t piece : {size_t(1), size_t(7), size_t(4096)}) {
            FeedReader reader(std::make_unique<Trickle>(c.bytes, piece), reading);
            std::vector<FeedItem> items;
            FeedItem item;
            while (reader.next(item))
                items.push_back(item);
            // After the reader is drained, check_whole must not throw on any of these complete
            // inputs.
            ASSERT_NO_THROW(reader.check_whole()) << c.name << " in pieces of " << piece;
            ASSERT_EQ(items.size(), whole.items.size()) << c.name << " in pieces of " << piece;
            for (size_t i = 0; i < items.size(); ++i) {
                EXPECT_EQ(items[i].id, whole.items[i].id) << c.name << " in pieces of " << piece;
                EXPECT_EQ(items[i].title, whole.items[i].title) << c.name << " in pieces of " << piece;
                EXPECT_EQ(items[i].mpn, whole.items[i].mpn) << c.name << " in pieces of " << piece;
                EXPECT_EQ(items[i].price_cents, whole.items[i].price_cents) << c.name << " in pieces of " << piece;
            }
            // Problems must match the whole-buffer parse in both count and line numbers.
            ASSERT_EQ(reader.problems().size(), whole.problems.size()) << c.name << " in pieces of " << piece;
            for (size_t i = 0; i < whole.problems.size(); ++i)
                EXPECT_EQ(reader.problems()[i].where, whole.problems[i].where) << c.name << " in pieces of " << piece;
        }
    }
    // A cut-off gzip stream is found out however it arrives.
    const std::string zipped = gzipped(long_lines);
    // check_whole is never called here, so the FeedRefused has to come from next() itself once the
    // truncated gzip stream runs out.
    EXPECT_THROW(
        {
            FeedReader reader(std::make_unique<Trickle>(zipped.substr(0, zipped.size() / 2), 7), reading);
            FeedItem item;
            while (reader.next(item)) {
            }
        },
        FeedRefused);
}

} // namespace
} // namespace hh::service
