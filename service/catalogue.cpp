/*
 * Builds a fixed catalogue with no randomness: for each of the 48 keyword lines in kRanges it
 * makes kOffersPerKeyword offers, choosing merchant, brand, variant, name prefix and ending from
 * the loop counters and everything else from a hash of those counters, so every run gives the same
 * offers in the same order. hot_keywords() and merchants() expose the keyword and merchant lists
 * as built-once vectors. keyword_in() reuses hot_keywords(), lower-cased, to find the longest
 * keyword inside a text, and ascii_lower() is the case folding both sides of that match share.
 */
#include "service/catalogue.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>

namespace hh::service {
namespace {

// One keyword's raw material: an offer name is put together from one of the four brands, the
// keyword (or one of its spellings) and one of the four variants, and its price is derived from
// base_yuan.
struct Range {
    const char* keyword;
    std::array<const char*, 4> brands;
    std::array<const char*, 4> variants;
    int base_yuan;
    // How the keyword is written in names, when not exactly as typed.
    std::array<const char*, 4> spellings = {nullptr, nullptr, nullptr, nullptr};
};

// One line per hot keyword, in start-page order.
const std::array<Range, 48> kRanges = {{
    {"舌尖中国", {"央视正版", "云南特产", "湘西腊味", "徽州山珍"}, {"纪录片 DVD高清珍藏版", "同款野生松茸 250g", "同款农家腊肉 500g", "美食图书 精装典藏"}, 68},
    {"婴儿奶粉", {"美赞臣", "雅培", "惠氏", "飞鹤"}, {"1段 900g罐装", "2段 400g盒装", "3段 1200g三联包", "金装 800g"}, 228},
    {"左旋肉碱", {"汤臣倍健", "康比特", "肌肉科技", "GNC"}, {"胶囊 60粒", "饮料 10支装", "咖啡 20条", "片剂 90片"}, 89},
    {"减肥药", {"曲美", "碧生源", "奥利司他", "绿瘦"}, {"胶囊 30粒", "纤体茶 25袋", "片剂 2盒装", "疗程装 3盒"}, 129},
    {"瘦腿精油", {"阿芙", "植物主张", "林清轩", "佰草集"}, {"30ml", "50ml 按摩装", "100ml 家庭装", "2瓶套装"}, 79},
    {"按摩器", {"奥佳华", "荣泰", "倍轻松", "飞利浦"}, {"颈椎肩颈 揉捏", "全身 多功能", "眼部 热敷", "足底 电动"}, 399},
    {"健身器", {"舒华", "英尔健", "乔山", "家用"}, {"多功能 综合训练", "仰卧板 腹肌", "踏步机 静音", "臂力 拉力器"}, 599},
    {"胶原蛋白", {"汤臣倍健", "资生堂", "FANCL", "美丽雅"}, {"口服液 10支", "粉 120g", "片 60粒", "饮品 礼盒装"}, 168},
    {"女装新款", {"H&M", "ONLY", "韩都衣舍", "秋水伊人"}, {"2013夏 修身显瘦", "春装 宽松上衣", "OL 职业套装", "蕾丝 短袖"}, 159},
    {"连衣裙", {"H&M", "ZARA", "韩都衣舍", "裂帛"}, {"夏季 雪纺碎花", "修身 中长款", "蕾丝 无袖", "波西米亚 长裙"}, 199},
    {"长袖T恤", {"优衣库", "班尼路", "森马", "美特斯邦威"}, {"纯棉 圆领", "男款 V领", "情侣 印花", "修身 打底"}, 59},
    {"女装雪纺", {"H&M", "韩都衣舍", "茵曼", "欧时力"}, {"衬衫 宽松", "短袖 上衣", "半身裙", "两件套"}, 129},
    {"新款韩版", {"韩都衣舍", "衣品天成", "ONLY", "艾莱依"}, {"女士 单鞋", "双肩包", "修身 外套", "牛仔裤"}, 139},
    {"情侣装", {"森马", "唐狮", "衣品天成", "以纯"}, {"夏装 短袖T恤", "卫衣 套装", "连帽 外套", "沙滩 套装"}, 99},
    {"亲子装", {"巴拉巴拉", "安奈儿", "童泰", "小猪班纳"}, {"母女 连衣裙", "一家三口 T恤", "春秋 卫衣", "夏季 短袖"}, 149},
    {"休闲裤", {"杰克琼斯", "七匹狼", "海澜之家", "利郎"}, {"男士 直筒", "修身 小脚", "棉麻 宽松", "九分 哈伦"}, 169},
    {"身体美白", {"妮维雅", "凡士林", "旁氏", "多芬"}, {"身体乳 400ml", "磨砂膏 200g", "精华 100ml", "沐浴露 套装"}, 69},
    {"防脱生发", {"霸王", "章光101", "滋源", "达霏欣"}, {"洗发水 500ml", "精华液 60ml", "育发液", "洗护套装"}, 118},
    {"BB霜", {"兰芝", "谜尚", "丽人丽妆", "DHC"}, {"遮瑕保湿 50ml", "气垫 SPF50", "裸妆 自然色", "隔离二合一"}, 99, {"BB霜", "bb霜", "BB霜", "Bb霜"}},
    {"香奈儿", {"CHANEL", "法国原装", "专柜", "D&G同柜"}, {"5号香水 50ml", "COCO小姐 香水", "山茶花 粉底液", "口红 唇膏"}, 899},
    {"芳草集", {"官方旗舰", "植物", "清爽", "经典"}, {"洗面奶 120g", "面膜 10片", "爽肤水 200ml", "眼霜 30g"}, 59},
    {"金戒指", {"周大福", "周生生", "老凤祥", "六福珠宝"}, {"足金999 素圈", "黄金 情侣对戒", "3D硬金 女款", "婚戒 男款"}, 1299},
    {"手链", {"潘多拉", "施华洛世奇", "周大福", "天然水晶"}, {"925银 串珠", "女款 转运珠", "紫水晶 8mm", "黄金 编织"}, 269},
    {"水晶项链", {"施华洛世奇", "卡蒂罗", "天然", "925银"}, {"女款 锁骨链", "天鹅 吊坠", "心形 短款", "白水晶 长款"}, 329},
    {"苹果手机", {"Apple", "原装", "国行", "港版"}, {"iPhone5 16G", "iPhone4S 32G", "iPhone5 64G 黑色", "iPhone4 8G"}, 4288},
    {"安卓手机", {"三星", "华为", "HTC", "中兴"}, {"四核 5英寸", "双卡双待", "1300万像素", "大屏智能机"}, 1499},
    {"iphone5", {"Apple/苹果", "国行", "港版", "美版"}, {"16G 白色", "32G 黑色", "64G 联通版", "原装钢化膜套装"}, 4999, {"iPhone5", "IPHONE5", "iphone5", "iPhone5"}},
    {"iphone4", {"Apple/苹果", "国行", "港版", "二手"}, {"8G 黑色", "16G 白色", "32G 联通版", "原装电池"}, 1999, {"iPhone4", "IPHONE4", "iphone4", "iPhone4"}},
    {"乐Phone", {"联想", "Lenovo", "联想官方", "移动定制"}, {"K860 四核", "S890 大屏", "A789 双卡", "P770 超长待机"}, 1299, {"乐Phone", "乐PHONE", "乐phone", "乐Phone"}},
    {"HTC", {"新款", "行货", "港版", "联通版"}, {"One X 四核", "One S", "Desire V 双卡", "Butterfly 5英寸"}, 2399, {"HTC", "htc", "HTC", "Htc"}},
    {"小米手机", {"Xiaomi", "小米官方", "原装", "移动版"}, {"2S 16G", "2 标准版", "1S 青春版", "2A"}, 1999},
    {"三星手机", {"Samsung", "三星", "行货", "港版"}, {"Galaxy S4 i9500", "Note2 N7100", "Galaxy S3 i9300", "I8262D 双卡"}, 3299},
    {"智能手机", {"华为", "联想", "中兴", "酷派"}, {"四核 双卡", "5英寸 大屏", "电信版 3G", "超长待机"}, 999},
    {"ipad2", {"Apple/苹果", "国行", "港版", "官方翻新"}, {"16G WIFI版", "32G 3G版", "64G 白色", "16G 黑色"}, 2588, {"iPad2", "IPAD2", "ipad2", "iPad2"}},
    {"ipad3", {"Apple/苹果", "国行", "港版", "官方翻新"}, {"16G WIFI版", "32G 3G版", "64G 白色", "16G 黑色"}, 3288, {"iPad3", "IPAD3", "ipad3", "iPad3"}},
    {"ipod", {"Apple/苹果", "国行", "港版", "原装"}, {"nano 7代 16G", "touch 5 32G", "shuffle 2G", "classic 160G"}, 1198, {"iPod", "IPOD", "ipod", "iPod"}},
    {"液晶电视", {"创维", "TCL", "海信", "夏普"}, {"42英寸 LED", "47英寸 3D", "55英寸 智能", "32英寸 高清"}, 3299},
    {"自动洗衣机", {"海尔", "小天鹅", "美的", "西门子"}, {"波轮 6kg", "滚筒 7kg", "变频 8kg", "迷你 3kg"}, 1699},
    {"电冰箱", {"海尔", "美的", "容声", "西门子"}, {"三门 216L", "对开门 520L", "双门 180L", "变频 风冷"}, 2499},
    {"笔记本电脑", {"联想", "戴尔", "华硕", "惠普"}, {"14英寸 i5 4G", "15.6英寸 i7 独显", "超极本 13.3英寸", "上网本 10.1英寸"}, 4299},
    {"苹果/APPLE", {"国行", "美版", "官方", "港版"}, {"MacBook Air 13英寸", "iPad mini 16G", "Magic Mouse 鼠标", "EarPods 耳机"}, 2999, {"苹果/APPLE", "苹果/Apple", "苹果/APPLE", "苹果/apple"}},
    {"诺基亚", {"Nokia", "行货", "联通版", "移动版"}, {"Lumia 920", "Lumia 800", "N9 16G", "1050 老人机"}, 1599},
    {"联想", {"Lenovo", "官方", "行货", "教育版"}, {"ThinkPad E430", "IdeaPad Y400", "K900 手机", "一体机 C340"}, 3699},
    {"华为", {"HUAWEI", "官方", "行货", "电信版"}, {"Ascend P6", "Ascend D2", "荣耀3", "无线路由 WS320"}, 1888},
    {"ZTE/中兴", {"行货", "电信版", "联通版", "移动版"}, {"Grand S 四核", "U950 双卡", "V970 大屏", "N909"}, 999},
    {"摩托罗拉", {"Motorola", "行货", "港版", "电信版"}, {"RAZR XT910", "Defy XT535", "XT788", "MT887"}, 1199},
    {"Sony/索尼", {"行货", "港版", "国行", "官方"}, {"Xperia Z L36h", "NEX-5R 微单", "RX100 数码相机", "MDR 耳机"}, 2699},
    {"OPPO/欧普", {"行货", "官方", "移动版", "新款"}, {"Find5 X909", "N1 旋转镜头", "R819 超薄", "U705T 双卡"}, 2499},
}};

// kMerchants and kCodePrefixes run in parallel: one index picks both the merchant's name and the
// two letters that open its product codes, so their orders must stay matched.
const std::array<const char*, 7> kMerchants = {"淘宝网", "天猫商城", "京东商城", "亚马逊", "当当网", "苏宁易购", "1号店"};
const std::array<const char*, 7> kCodePrefixes = {"TB", "TM", "JD", "AM", "DD", "SN", "YH"};

// Empty entries here and in kSuffixes give names with no prefix or suffix; the repeated empty
// suffixes make an unadorned name more frequent.
const std::array<const char*, 8> kPrefixes = {"", "【正品】", "2013新款 ", "包邮 ", "官方正品 ", "热卖 ", "特价 ", "专柜 "};
const std::array<const char*, 8> kSuffixes = {"", " 送运费险", " 礼盒&赠品", " 限时特价", "", " 原装&行货", " 全国联保", ""};
// The empty entry gives some offers no offer text at all.
const std::array<const char*, 10> kOfferTexts = {"满199减20", "满99包邮",  "赠送精美礼品", "限时折扣 9折", "买二送一",
                                                 "满300减50", "",          "下单立减10元", "送100积分",    "货到付款"};
// Variants cost more or less than the range's base price.
const std::array<int, 4> kVariantPercent = {100, 125, 80, 160};

// Scrambles the bits of x so that neighbouring inputs, such as k * 1000 + i for consecutive i,
// give unrelated 64-bit values; it is a pure function, which is what keeps the catalogue identical
// everywhere.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Price in cents: the variant's percentage of the base price, jittered by h, then given one of
// five endings. Example: base 228, variant 1 (125 %), h % 36 = 15 gives percent 125 * 100 / 100 =
// 125, yuan 228 * 125 / 100 = 285, and ending 3 gives 28499 cents.
std::int64_t price_for(const Range& r, int variant, std::uint64_t h, int ending)
{
    // Jitter of -15 % to +20 % keeps offers of one product close but unequal.
    const std::int64_t percent = kVariantPercent[size_t(variant)] * (85 + std::int64_t(h % 36)) / 100;
    // Integer division rounds down, so a small base with a low percentage could reach zero; the
    // floor of 1 keeps every price positive.
    std::int64_t yuan = std::int64_t(r.base_yuan) * percent / 100;
    if (yuan < 1)
        yuan = 1;
    // The ending only changes the cents part, or with case 3 the last yuan as well, so offers show
    // varied price endings.
    switch (ending) {
    case 0: return yuan * 100;          // 2999
    case 1: return yuan * 100 + 50;     // 199.5
    case 2: return yuan * 100 + 90;     // 88.9
    case 3: return (yuan - 1) * 100 + 99 > 0 ? (yuan - 1) * 100 + 99 : 99;  // 98.99
    default: return yuan * 100 + 80;    // 45.8
    }
}

// Band 0 to 3 picks a range of popularity; build_catalogue passes i % 4, so each keyword gets six
// offers in each of the four ranges.
std::int64_t popularity_for(int band, std::uint64_t h)
{
    switch (band) {
    case 0: return std::int64_t(h % 11);             // 0 .. 10
    case 1: return 11 + std::int64_t(h % 90);        // 11 .. 100
    case 2: return 101 + std::int64_t(h % 900);      // 101 .. 1000
    default: return 1001 + std::int64_t(h % 49000);  // above 1000
    }
}

// One value in five (h % 5 == 0) gets the fixed text instead of a date span. Otherwise the day is
// 1 to 20, so the end day, seven later, is at most 27 and never leaves the month.
std::string promotion_period(std::uint64_t h)
{
    if (h % 5 == 0)
        return "长期有效";
    const int month = 1 + int(h % 12);
    const int day = 1 + int((h >> 8) % 20);
    char text[64];
    std::snprintf(text, sizeof text, "2013-%02d-%02d至2013-%02d-%02d", month, day, month, day + 7);
    return text;
}

} // namespace

// Built on the first call from kRanges in its order; the reference returned stays valid for the
// rest of the program. The index of a word here is its kRanges index, which keyword_in relies on.
const std::vector<std::string>& hot_keywords()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w;
        for (const auto& r : kRanges)
            w.emplace_back(r.keyword);
        return w;
    }();
    return words;
}

const std::vector<std::string>& merchants()
{
    static const std::vector<std::string> list(kMerchants.begin(), kMerchants.end());
    return list;
}

// Offers come out keyword by keyword in kRanges order, each keyword's offers in i order, numbered
// by a running serial starting at 1.
std::vector<Offer> build_catalogue()
{
    std::vector<Offer> offers;
    // Exactly 48 * 24 = 1152 offers are made, so one reservation avoids any regrowth.
    offers.reserve(kRanges.size() * kOffersPerKeyword);
    int serial = 0;
    for (size_t k = 0; k < kRanges.size(); ++k) {
        const Range& r = kRanges[k];
        for (int i = 0; i < kOffersPerKeyword; ++i) {
            ++serial;
            // i stays below 1000, so every (k, i) gives a distinct hash input; the fields below
            // read different shifts of the one hash value.
            const std::uint64_t h = mix(k * 1000 + size_t(i));
            // Rotating by k as well as i gives each keyword's first offer a different merchant.
            const size_t merchant = (size_t(i) + k) % kMerchants.size();
            const int brand = i % 4;
            // With i = 4q + b this is (q + b) % 4, so over the first 16 offers each brand meets
            // each variant once; offers 16 to 23 repeat the pairs of offers 0 to 7 with other
            // hash-driven prices and texts.
            const int variant = (i / 4 + i) % 4;
            // A null spelling falls back to the keyword itself, so ranges that leave spellings at
            // their default always show the keyword as listed.
            const char* spelling = r.spellings[size_t(i) % 4] ? r.spellings[size_t(i) % 4] : r.keyword;

            Offer o;
            o.offer_number = 100000 + serial;
            char code[16];
            // Two letters and six digits fit the 16-byte buffer with room to spare; the serial
            // reaches only 1152, so the first offer is TB000001.
            std::snprintf(code, sizeof code, "%s%06d", kCodePrefixes[merchant], serial);
            o.product_code = code;
            // The prefix index mixes i and k so keywords do not all share one prefix sequence; the
            // suffix comes from the hash.
            o.name = std::string(kPrefixes[(size_t(i) / 3 + k * 5 + size_t(i)) % kPrefixes.size()]) + r.brands[size_t(brand)] +
                     " " + spelling + " " + r.variants[size_t(variant)] + kSuffixes[(h >> 16) % kSuffixes.size()];
            o.keyword = r.keyword;
            o.merchant = kMerchants[merchant];
            o.cxsj = promotion_period(h >> 24);
            o.hdxx = kOfferTexts[(h >> 40) % kOfferTexts.size()];
            // The price hash and ending differ from the other fields' choices, so offers of one
            // brand and variant still get different prices.
            o.price_cents = price_for(r, variant, h >> 4, int((size_t(i) * 7 + k) % 5));
            o.popularity = popularity_for(i % 4, h >> 12);
            offers.push_back(std::move(o));
        }
    }
    return offers;
}

} // namespace hh::service

namespace hh::service {

// Only the bytes 'A' to 'Z' change; bytes of UTF-8 multibyte characters are all 0x80 or above and
// pass unchanged, so Chinese text keeps its bytes.
std::string ascii_lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string keyword_in(const std::string& text)
{
    // Every feed entry asks, so the text is read once and at each byte only the words
    // starting with it are tried, instead of one search through the text a word.
    // Most words share their first byte with many others (a Chinese character's lead
    // byte), so a position is tried only when its first two bytes begin some word.
    struct Words {
        // Lower-cased keywords at the same indexes as hot_keywords(); an empty word keeps its slot
        // so the indexes stay aligned.
        std::vector<std::string> lowered;
        // Per first byte, the indexes of the words starting with it, in list order; one byte per
        // index is enough for 48 words.
        std::array<std::vector<std::uint8_t>, 256> starting_with;
        // Marks each two-byte start of a word of two or more bytes, indexed as first byte * 256 +
        // second byte.
        std::bitset<65536> pair_starts;
        std::bitset<256> single;  // the first byte of a one-byte word
    };
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const auto pair = [](char first, char second) {
        return size_t(static_cast<unsigned char>(first)) << 8 | static_cast<unsigned char>(second);
    };
    // Built once, on the first call, from the lowered keywords.
    static const Words words = [&pair] {
        Words w;
        const auto& list = hot_keywords();
        for (size_t i = 0; i < list.size(); ++i) {
            // The word is stored before the empty check so its index still equals i.
            const std::string& word = w.lowered.emplace_back(ascii_lower(list[i]));
            if (word.empty())
                continue;
            w.starting_with[static_cast<unsigned char>(word[0])].push_back(std::uint8_t(i));
            if (word.size() == 1)
                w.single.set(static_cast<unsigned char>(word[0]));
            else
                w.pair_starts.set(pair(word[0], word[1]));
        }
        return w;
    }();
    // The longest word found; of words as long, the first listed.
    size_t best = words.lowered.size();
    // Zero means nothing found yet, so any word of one or more bytes can become the best; best
    // starts past the last index for the same reason.
    size_t best_size = 0;
    // Positions are scanned left to right, so among equally long words at different positions, the
    // lower list index wins regardless of position.
    for (size_t at = 0; at < text.size(); ++at) {
        const char first = lower(text[at]);
        // A position is skipped unless its byte begins a one-byte word or its two bytes begin a
        // longer word; the last byte of the text can only start a one-byte word.
        if (!words.single[static_cast<unsigned char>(first)] &&
            (at + 1 == text.size() || !words.pair_starts[pair(first, lower(text[at + 1]))]))
            continue;
        for (const std::uint8_t w : words.starting_with[static_cast<unsigned char>(first)]) {
            const std::string& word = words.lowered[w];
            // Words that would run past the text, are shorter than the current best, or are
            // equally long but listed later cannot change the result, so their bytes are not
            // compared.
            if (word.size() > text.size() - at || word.size() < best_size || (word.size() == best_size && w > best))
                continue;
            // Byte 0 already matched through the starting_with bucket, so the comparison starts at
            // byte 1.
            size_t i = 1;
            while (i < word.size() && lower(text[at + i]) == word[i])
                ++i;
            if (i == word.size()) {
                best = w;
                best_size = word.size();
            }
        }
    }
    // Returns the keyword as listed in hot_keywords(), in its own case, not the lowered form that
    // matched.
    return best < words.lowered.size() ? hot_keywords()[best] : std::string();
}

} // namespace hh::service
