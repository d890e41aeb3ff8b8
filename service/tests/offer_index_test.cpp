// The in-memory search against the plain rule it replaces: every offer whose name holds
// the word, Latin letters in any case, cheapest first, then by number.
#include "service/catalogue.h"
#include "service/offer_index.h"
#include "service/store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace hh::service {
namespace {

std::vector<std::int64_t> by_rule(const std::vector<Offer>& offers, const std::string& word)
{
    std::vector<Offer> found;
    for (const auto& o : offers)
        if (!word.empty() && ascii_lower(o.name).find(ascii_lower(word)) != std::string::npos)
            found.push_back(o);
    std::sort(found.begin(), found.end(), [](const Offer& a, const Offer& b) {
        return a.price_cents != b.price_cents ? a.price_cents < b.price_cents : a.bh < b.bh;
    });
    std::vector<std::int64_t> bhs;
    for (const auto& o : found)
        bhs.push_back(o.bh);
    return bhs;
}

std::vector<std::int64_t> numbers(const std::vector<SearchHit>& hits)
{
    std::vector<std::int64_t> bhs;
    for (const auto& h : hits)
        bhs.push_back(h.offer->bh);
    return bhs;
}

class OfferIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        store_ = open_store(dir_.path().toStdString());
    }

    QTemporaryDir dir_;
    std::unique_ptr<Store> store_;
};

TEST_F(OfferIndexTest, FindsWhatAScanOfTheNamesFinds)
{
    OfferIndex index(*store_);
    const auto offers = store_->catalogue().offers;
    std::vector<std::string> words = hot_keywords();
    // One character, a character pair across a blank, mixed case, markup characters,
    // a whole name, a word in no name, and characters of three and four bytes.
    for (const char* w : {"G", "g", "苹", "果手", "e ", "iPHONE", "H&M", "&", "/", "【正品】", "没有这种商品", "𠀀", "x",
                          "16G 白色", " "})
        words.emplace_back(w);
    words.push_back(offers.at(7).name);
    for (const auto& word : words)
        EXPECT_EQ(numbers(index.search(word)), by_rule(offers, word)) << word;
    EXPECT_TRUE(index.search("").empty());
}

TEST_F(OfferIndexTest, MarksTheContextsFavouritesAndFollowsItsVersion)
{
    OfferIndex index(*store_);
    const auto first = index.search("ipod");
    ASSERT_GE(first.size(), 3u);

    SearchContext context;
    context.catalogue_version = store_->catalogue_version();
    context.favourites = {first[0].offer->bh, first[2].offer->bh};
    std::sort(context.favourites.begin(), context.favourites.end());
    const auto marked = index.search("ipod", context);
    ASSERT_EQ(marked.size(), first.size());
    for (size_t i = 0; i < marked.size(); ++i)
        EXPECT_EQ(marked[i].favourite, i == 0 || i == 2) << i;

    // A price change moves the version; the next search sees the new order.
    ASSERT_TRUE(store_->set_price(first.back().offer->cph, 1));
    EXPECT_GT(store_->catalogue_version(), context.catalogue_version);
    const auto moved = index.search("ipod");
    EXPECT_EQ(moved.front().offer->cph, first.back().offer->cph);
    EXPECT_EQ(moved.front().offer->price_cents, 1);
    // The earlier result still holds the offers as they were.
    EXPECT_NE(first.back().offer->price_cents, 1);
}

TEST(OfferIndexPieces, AreCharactersAndNeighbourPairs)
{
    EXPECT_EQ(OfferIndex::pieces("Ab苹"), (std::vector<std::string>{"a", "ab", "b", "b苹", "苹"}));
    EXPECT_TRUE(OfferIndex::pieces("").empty());
}

} // namespace
} // namespace hh::service
