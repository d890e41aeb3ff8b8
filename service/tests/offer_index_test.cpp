// The in-memory search against the plain rule it replaces: every offer whose name holds
// the word, Latin letters in any case, withdrawn offers left out, cheapest first, then
// by number; also after the catalogue changed under an index that was already loaded.
// On both engines: the index reads each one's rows in its own way.
#include "service/catalogue.h"
#include "service/offer_index.h"
#include "service/store.h"
#include "store_site.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace hh::service {
namespace {

std::vector<std::int64_t> by_rule(const std::vector<Offer>& offers, const std::string& word)
{
    std::vector<Offer> found;
    for (const auto& o : offers)
        if (!word.empty() && !o.withdrawn && ascii_lower(o.name).find(ascii_lower(word)) != std::string::npos)
            found.push_back(o);
    std::sort(found.begin(), found.end(), [](const Offer& a, const Offer& b) {
        return a.price_cents != b.price_cents ? a.price_cents < b.price_cents : a.offer_number < b.offer_number;
    });
    std::vector<std::int64_t> bhs;
    for (const auto& o : found)
        bhs.push_back(o.offer_number);
    return bhs;
}

std::vector<std::int64_t> numbers(const std::vector<SearchHit>& hits)
{
    std::vector<std::int64_t> bhs;
    for (const auto& h : hits)
        bhs.push_back(h.offer->offer_number);
    return bhs;
}

FeedItem item(const std::string& id, const std::string& title, std::int64_t cents)
{
    FeedItem i;
    i.id = id;
    i.title = title;
    i.link = "https://shop.example/" + id;
    i.price_cents = cents;
    i.availability = "in_stock";
    return i;
}

using test::StoreKind;
using test::StoreSite;

class OfferIndexTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        site_ = std::make_unique<StoreSite>(GetParam());
        store_ = site_->open();
    }

    // Every word asked of the index gives what the rule gives over the store's offers now.
    void expect_rule(OfferIndex& index, const std::vector<std::string>& words, const std::string& when)
    {
        const auto offers = store_->catalogue().offers;
        for (const auto& word : words) {
            const SearchResult found = index.search(word);
            const auto expected = by_rule(offers, word);
            EXPECT_EQ(numbers(found.hits), expected) << when << ": " << word;
            EXPECT_EQ(found.total, std::int64_t(expected.size())) << when << ": " << word;
        }
    }

    QTemporaryDir dir_;  // the index's file
    std::unique_ptr<StoreSite> site_, other_site_;
    std::unique_ptr<Store> store_;
};

TEST_P(OfferIndexTest, FindsWhatAScanOfTheNamesFinds)
{
    OfferIndex index(*store_);
    const auto offers = store_->catalogue().offers;
    std::vector<std::string> words = hot_keywords();
    // One, two, three and more characters; a character pair across a blank, mixed case,
    // markup characters, a whole name, a word in no name, characters of three and four
    // bytes, a word whose three-character pieces all occur but never in a row.
    for (const char* w : {"G", "g", "苹", "果手", "e ", "iPHONE", "H&M", "&", "/", "【正品】", "没有这种商品", "𠀀", "x",
                          "16G 白色", " ", "nan", "NANO", "ipod nano", "16G", "手机壳", "Apple iPod", "podpod"})
        words.emplace_back(w);
    words.push_back(offers.at(7).name);
    expect_rule(index, words, "loaded");
    EXPECT_TRUE(index.search("").hits.empty());
    EXPECT_EQ(index.search("").total, 0);
}

TEST_P(OfferIndexTest, ABoundedSearchListsTheCheapestAndCountsAll)
{
    OfferIndex index(*store_);
    const auto all = index.search("g");
    ASSERT_GT(all.hits.size(), 30u);
    for (const std::size_t limit : {std::size_t(1), std::size_t(10), all.hits.size(), all.hits.size() + 5}) {
        const auto page = index.search("g", limit);
        EXPECT_EQ(page.total, all.total) << limit;
        const auto first = numbers(all.hits);
        EXPECT_EQ(numbers(page.hits),
                  std::vector<std::int64_t>(first.begin(), first.begin() + std::min(limit, first.size())))
            << limit;
    }
    EXPECT_TRUE(index.search("g", 0).hits.empty());
}

TEST_P(OfferIndexTest, MarksTheContextsFavouritesAndFollowsItsVersion)
{
    OfferIndex index(*store_);
    const auto first = index.search("ipod").hits;
    ASSERT_GE(first.size(), 3u);

    SearchContext context;
    context.catalogue_version = store_->catalogue_version();
    context.favourites = {first[0].offer->offer_number, first[2].offer->offer_number};
    std::sort(context.favourites.begin(), context.favourites.end());
    const auto marked = index.search("ipod", context).hits;
    ASSERT_EQ(marked.size(), first.size());
    for (size_t i = 0; i < marked.size(); ++i)
        EXPECT_EQ(marked[i].favourite, i == 0 || i == 2) << i;

    // A price change moves the version; the next search sees the new order, and the
    // new lowest price is the history's low.
    ASSERT_TRUE(store_->set_price(first.back().offer->product_code, 1));
    EXPECT_GT(store_->catalogue_version(), context.catalogue_version);
    const auto moved = index.search("ipod").hits;
    EXPECT_EQ(moved.front().offer->product_code, first.back().offer->product_code);
    EXPECT_EQ(moved.front().offer->price_cents, 1);
    EXPECT_TRUE(moved.front().at_history_low);
    // The earlier result still holds the offers as they were.
    EXPECT_NE(first.back().offer->price_cents, 1);
}

TEST_P(OfferIndexTest, FollowsImportsInPlace)
{
    OfferIndex index(*store_);
    index.load();
    const std::vector<std::string> words = {"ipod", "蓝牙音箱", "音箱", "Speaker", "新品", "旧款", "g", "X1"};
    const auto loaded = index.offer_count();

    // New offers, then a feed that reprices one, renames one, withdraws one.
    ASSERT_EQ(store_->import_feed("M", {item("a", "蓝牙音箱 Speaker X1 旧款", 19900), item("b", "iPod 充电器", 2900),
                                        item("c", "蓝牙音箱 mini", 9900)},
                                  {})
                  .added,
              3);
    expect_rule(index, words, "added");
    EXPECT_EQ(index.offer_count(), loaded + 3);

    ImportOptions shrink;
    shrink.allow_shrink = true;
    ASSERT_NO_THROW(store_->import_feed("M", {item("a", "蓝牙音箱 Speaker X1 新品", 100), item("b", "iPod 充电器", 2500)},
                                        shrink));
    expect_rule(index, words, "changed");
    // Renamed back: the old pieces are the offer's again, once.
    ASSERT_NO_THROW(store_->import_feed("M", {item("a", "蓝牙音箱 Speaker X1 旧款", 100), item("b", "iPod 充电器", 2500),
                                              item("c", "蓝牙音箱 mini", 9900)},
                                        shrink));
    expect_rule(index, words, "renamed back and returned");
    EXPECT_EQ(index.offer_count(), loaded + 3);
}

TEST_P(OfferIndexTest, AWordAskedAgainFollowsPricesWithdrawalsAndRenames)
{
    // Enough names hold the word that a search reading them all is kept for the next.
    const auto feed = [](int round, int count, const std::string& renamed) {
        std::vector<FeedItem> items;
        for (int k = 0; k < count; ++k)
            items.push_back(item("k" + std::to_string(k), k == 7 ? renamed : "蓝牙音箱 型号" + std::to_string(k),
                                 1000 + (k * 7919 + round * 104729) % 50000));
        return items;
    };
    ImportOptions shrink;
    shrink.allow_shrink = true;
    ASSERT_NO_THROW(store_->import_feed("K", feed(0, 3000, "蓝牙音箱 型号7"), shrink));
    OfferIndex index(*store_);
    const auto expect_page = [&](const std::string& when) {
        const auto offers = store_->catalogue().offers;
        for (const std::string word : {"蓝牙音箱", "音箱 型号1"}) {
            const auto expected = by_rule(offers, word);
            for (int ask = 0; ask < 2; ++ask) {
                const SearchResult found = index.search(word, 200);
                EXPECT_EQ(found.total, std::int64_t(expected.size())) << when << ": " << word;
                EXPECT_EQ(numbers(found.hits),
                          std::vector<std::int64_t>(expected.begin(), expected.begin() + std::min<std::size_t>(200, expected.size())))
                    << when << ": " << word;
            }
        }
    };
    expect_page("loaded");
    ASSERT_NO_THROW(store_->import_feed("K", feed(1, 3000, "蓝牙音箱 型号7"), shrink));
    expect_page("repriced");
    ASSERT_NO_THROW(store_->import_feed("K", feed(2, 2500, "蓝牙音箱 型号7 新款"), shrink));
    expect_page("some withdrawn, one renamed");
    ASSERT_NO_THROW(store_->import_feed("K", feed(3, 3000, "蓝牙音箱 型号7 新款"), shrink));
    expect_page("offered again");
    ASSERT_NO_THROW(store_->import_feed("K", feed(4, 3000, "耳机 型号7"), shrink));
    expect_page("renamed away");
    ASSERT_NO_THROW(store_->import_feed("K", feed(5, 3001, "音箱 型号1 蓝牙音箱"), shrink));
    expect_page("renamed back and one more");
}

// The index written to its file and read back by the next start: only while the file
// belongs to the store's catalogue, and then answering as a scan of the store would.
TEST_P(OfferIndexTest, IsReadBackFromItsFileOnlyWhileItBelongsToTheCatalogue)
{
    const std::filesystem::path file = std::filesystem::path(dir_.path().toStdString()) / "index";
    const std::vector<std::string> words = {"ipod", "蓝牙音箱", "Speaker", "新品", "旧款", "g", "X1", "iPod 充电器"};
    ImportOptions shrink;
    shrink.allow_shrink = true;
    const auto other_catalogue = [&] {
        // The same version, other offers.
        const std::int64_t version = store_->catalogue_version();
        other_site_ = std::make_unique<StoreSite>(GetParam());
        store_ = other_site_->open();
        for (int round = 0; store_->catalogue_version() < version; ++round)
            store_->import_feed("M", {item("a", "蓝牙音箱 新品", 1000 + round)}, shrink);
    };
    const auto rewrite = [&](std::uintmax_t at, const std::string& bytes) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(at));
        f.write(bytes.data(), std::streamsize(bytes.size()));
    };
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        bool read;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, true},
        {"a feed added, repriced, renamed and withdrew offers",
         [&] {
             store_->import_feed("M", {item("a", "蓝牙音箱 Speaker X1 旧款", 19900), item("b", "iPod 充电器", 2900)}, shrink);
             store_->import_feed("M", {item("a", "蓝牙音箱 Speaker X1 新品", 100), item("c", "iPod 充电器", 2500)}, shrink);
         },
         true},
        {"another catalogue at the same version", other_catalogue, false},
        {"cut short", [&] { std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2); }, false},
        // The first offer's price, behind the header and its number.
        {"an offer's price changed", [&] { rewrite(29 + 8, std::string(8, '\x01')); }, false},
        {"not a file of the index", [&] { rewrite(0, "not an index"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            OfferIndex index(*store_);
            index.keep_in(file);
            index.load();
            ASSERT_TRUE(index.save() || std::filesystem::exists(file));
            EXPECT_FALSE(index.save()) << "written again unchanged";
        }
        c.meanwhile();
        OfferIndex index(*store_);
        index.keep_in(file);
        index.load();
        EXPECT_EQ(index.loaded_from_file(), c.read);
        expect_rule(index, words, c.what);
        EXPECT_EQ(index.offer_count(), store_->offer_count());
        // Either way the file is the store's catalogue once written again.
        index.save();
        OfferIndex again(*store_);
        again.keep_in(file);
        again.load();
        EXPECT_TRUE(again.loaded_from_file());
        expect_rule(again, words, "read again");
    }
}

TEST_P(OfferIndexTest, FindsOffersOfTheSameProductWhateverTheirNames)
{
    auto with_gtin = [](FeedItem i, const std::string& gtin) {
        i.gtin = gtin;
        return i;
    };
    ASSERT_NO_THROW(store_->import_feed("M", {with_gtin(item("a", "甲店 耳机", 30000), "00012345678905")}, {}));
    ASSERT_NO_THROW(store_->import_feed("N", {with_gtin(item("b", "乙店 Earphones", 29000), "00012345678905"),
                                              with_gtin(item("c", "乙店 另一副耳机", 100), "00000000000000")},
                                        {}));
    OfferIndex index(*store_);
    const auto same = index.with_same_products(index.search("甲店").hits);
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[0].offer->name, "乙店 Earphones");
    EXPECT_EQ(same[1].offer->name, "甲店 耳机");
    EXPECT_EQ(index.with_same_products(index.search("甲店").hits, 1).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stores, OfferIndexTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         test::kind_param_name);

} // namespace
} // namespace hh::service
