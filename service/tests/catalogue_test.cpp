/*
 * Tests for the built-in demo catalogue and its seeding into a store. hot_keywords() fixes the
 * list of keywords, and build_catalogue() turns it into offers. The tests check that these offers
 * cover every keyword at every merchant and every rating case, that their fields are well formed
 * and GBK-encodable, and that they come out the same on each build. keyword_in() is checked for
 * picking the longest keyword in a text. open_store() is checked to seed the catalogue into a
 * fresh data folder only once.
 */
#include "service/catalogue.h"
#include "service/gbk.h"
#include "service/store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>

namespace hh::service {
namespace {

// Both sides go through ascii_lower before the search, so an all-lowercase keyword still matches a
// name that spells it in capitals. An empty word always matches, because find of an empty string
// returns 0.
bool contains_ci(const std::string& text, const std::string& word)
{
    return ascii_lower(text).find(ascii_lower(word)) != std::string::npos;
}

// Bands split at 10, 100 and 1000 inclusive. For example, 10 gives 0, 11 and 100 give 1, 101 gives
// 2, and 1001 gives 3. Zero or negative counts fall in band 0.
int popularity_band(std::int64_t n)
{
    return n <= 10 ? 0 : n <= 100 ? 1 : n <= 1000 ? 2 : 3;
}

TEST(Catalogue, HotKeywordsAreTheStartPageWords)
{
    const std::vector<std::string> expected = {
        "舌尖中国", "婴儿奶粉", "左旋肉碱", "减肥药",   "瘦腿精油", "按摩器",   "健身器",     "胶原蛋白",
        "女装新款", "连衣裙",   "长袖T恤",  "女装雪纺", "新款韩版", "情侣装",   "亲子装",     "休闲裤",
        "身体美白", "防脱生发", "BB霜",     "香奈儿",   "芳草集",   "金戒指",   "手链",       "水晶项链",
        "苹果手机", "安卓手机", "iphone5",  "iphone4",  "乐Phone",  "HTC",      "小米手机",   "三星手机",
        "智能手机", "ipad2",    "ipad3",    "ipod",     "液晶电视", "自动洗衣机", "电冰箱",   "笔记本电脑",
        "苹果/APPLE", "诺基亚", "联想",     "华为",     "ZTE/中兴", "摩托罗拉", "Sony/索尼",  "OPPO/欧普"};
    // Vector equality compares element by element, so the order of the 48 entries is part of what
    // is tested, not just the set.
    EXPECT_EQ(hot_keywords(), expected);
}

TEST(Catalogue, EveryKeywordHasTwentyOffersAtEveryMerchant)
{
    const auto offers = build_catalogue();
    // The map stores pointers into offers, which must stay alive and unmodified for the whole
    // loop.
    std::map<std::string, std::vector<const Offer*>> by_keyword;
    for (const auto& o : offers)
        by_keyword[o.keyword].push_back(&o);
    ASSERT_EQ(by_keyword.size(), 48u);
    const std::set<std::string> all_merchants(merchants().begin(), merchants().end());
    ASSERT_EQ(all_merchants.size(), 7u);
    for (const auto& word : hot_keywords()) {
        // operator[] inserts an empty list for a keyword with no offers, which then fails the size
        // check below rather than crashing.
        const auto& list = by_keyword[word];
        EXPECT_GE(list.size(), 20u) << word;
        std::set<std::string> seen;
        for (const Offer* o : list) {
            EXPECT_TRUE(contains_ci(o->name, word)) << o->name << " lacks " << word;
            // A merchant seen twice under one keyword counts once, so the comparison below asks
            // for coverage, not for a count per merchant.
            seen.insert(o->merchant);
        }
        EXPECT_EQ(seen, all_merchants) << word;
    }
}

TEST(Catalogue, EveryRatingBandOccurs)
{
    // Ratings depend on the merchant being Taobao, on "正品" in the name and on the band.
    std::set<std::tuple<bool, bool, int>> seen;
    for (const auto& o : build_catalogue())
        seen.insert({o.merchant == "淘宝网", o.name.find("正品") != std::string::npos, popularity_band(o.popularity)});
    // Two merchant cases, two name cases and four popularity bands give 16 combinations, and each
    // must be hit by at least one offer.
    EXPECT_EQ(seen.size(), 2u * 2u * 4u);
}

TEST(Catalogue, OffersAreWellFormed)
{
    const auto offers = build_catalogue();
    std::set<std::int64_t> numbers;
    std::set<std::string> codes;
    // Two capital letters then six digits, as in "TB000001" used by the seeding test.
    const std::regex code("[A-Z]{2}[0-9]{6}");
    int genuine = 0, ampersand = 0, fractional = 0, whole = 0, with_offer_text = 0;
    for (const auto& o : offers) {
        // insert().second is false on a repeat, so any duplicate offer number or product code is
        // reported with its value.
        EXPECT_TRUE(numbers.insert(o.offer_number).second) << o.offer_number;
        EXPECT_TRUE(codes.insert(o.product_code).second) << o.product_code;
        EXPECT_TRUE(std::regex_match(o.product_code, code)) << o.product_code;
        EXPECT_GT(o.price_cents, 0);
        EXPECT_GE(o.popularity, 0);
        EXPECT_FALSE(o.cxsj.empty());
        // Characters the client's reader would trip over, or GBK cannot carry.
        EXPECT_EQ(o.name.find_first_of("<>\r\n"), std::string::npos) << o.name;
        EXPECT_EQ(o.name.find("序列"), std::string::npos) << o.name;
        EXPECT_EQ(o.name.find("Yes"), std::string::npos) << o.name;
        for (const std::string* text : {&o.name, &o.merchant, &o.cxsj, &o.hdxx})
            EXPECT_NO_THROW(utf8_to_gbk(*text)) << *text;
        genuine += o.name.find("正品") != std::string::npos;
        ampersand += o.name.find('&') != std::string::npos;
        (o.price_cents % 100 == 0 ? whole : fractional) += 1;
        with_offer_text += !o.hdxx.empty();
    }
    // Each counter must be non-zero, so the catalogue has to exercise marked names, '&' in names,
    // whole-yuan prices, prices with cents, and offers with activity text.
    EXPECT_GT(genuine, 0);
    EXPECT_GT(ampersand, 0);
    EXPECT_GT(fractional, 0);
    EXPECT_GT(whole, 0);
    EXPECT_GT(with_offer_text, 0);
}

TEST(Catalogue, IsTheSameOnEveryBuild)
{
    const auto a = build_catalogue();
    const auto b = build_catalogue();
    ASSERT_EQ(a.size(), b.size());
    // Offers are compared by index, so the order of the catalogue must be stable too, not just its
    // contents.
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].product_code, b[i].product_code);
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].price_cents, b[i].price_cents);
        EXPECT_EQ(a[i].popularity, b[i].popularity);
    }
}

TEST(Catalogue, KeywordInFindsTheLongestWord)
{
    const struct {
        const char* text;
        const char* keyword;
    } cases[] = {
        {"Apple/苹果 IPHONE5 16G 白色", "iphone5"},
        {"国行 苹果手机 iPhone5 16G", "苹果手机"},
        {"联想 乐PHONE K860", "乐Phone"},
        {"没有关键词", ""},
        {"", ""},
        {"联想 笔记本电脑", "笔记本电脑"},
        // As long as each other: the one listed first.
        {"ipad3 换 ipad2", "ipad2"},
        {"白色 iPhone4", "iphone4"},
        {"htc one", "HTC"},
        // Cut off at the end of the text.
        {"白色 iphon", ""},
        {"笔记本电", ""},
    };
    // The second case expects the four-character Chinese keyword over the seven-letter ASCII one.
    // In UTF-8 it is 12 bytes against 7, so the result is consistent with length counted in bytes.
    // The "ipad" case expects the keyword listed earlier in hot_keywords() even though the other
    // appears first in the text. Truncated keywords match nothing, and empty text gives "".
    for (const auto& c : cases)
        EXPECT_EQ(keyword_in(c.text), c.keyword) << c.text;
}

TEST(Catalogue, SeedsAFreshStoreOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The path is two levels below the temporary folder and does not yet exist, so open_store has
    // to create it.
    const std::filesystem::path data = dir.filePath("nested/data").toStdString();
    {
        // The inner scope closes the first store before the folder is opened again.
        const auto store = open_store(data);
        EXPECT_EQ(store->offer_count(), std::int64_t(build_catalogue().size()));
        // A one-cent price marks the seeded data, so that a second seeding would be visible as a
        // price reset.
        EXPECT_TRUE(store->set_price("TB000001", 1));
    }
    const auto again = open_store(data);
    EXPECT_EQ(again->offer_count(), std::int64_t(build_catalogue().size()));
    // The marked price survives and the count is unchanged, which shows the second open found
    // existing data and did not seed again.
    EXPECT_EQ(again->offer_by_product_code("TB000001")->price_cents, 1) << "reopening must not seed again";
}

} // namespace
} // namespace hh::service
