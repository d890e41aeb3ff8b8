#pragma once
// The names and prices of the search benches' catalogue: OFFERS offers from ten
// merchants, made the same way by the service's bench and by its FTS5 peer.
#include <cstdint>
#include <cstdio>
#include <string>

namespace hh::bench::search_names {

inline constexpr int kMerchants = 10;

inline const char* const kBrands[] = {"Huawei", "Xiaomi", "Lenovo", "Philips", "Sony", "Midea", "Haier", "Gree",
                               "Anker", "Logitech", "Canon", "Nikon", "Oppo", "Vivo", "Meizu", "Dell",
                               "Asus", "Acer", "Panasonic", "Sharp", "Supor", "Joyoung", "Baseus", "Ugreen"};
// Each about a tenth of all names: "蓝牙耳机" is the common word.
inline const char* const kKinds[] = {"蓝牙耳机", "智能手机", "机械键盘", "无线鼠标", "数码相机",
                              "智能手表", "便携音箱", "液晶电视", "变频空调", "电饭煲"};
// Each about a thirtieth: "送贴膜" is the three-character word.
inline const char* const kExtras[] = {"送贴膜", "包邮价", "赠礼品", "保修卡", "旗舰款", "新上市", "限量版", "热销款",
                               "大容量", "长续航", "轻薄款", "高清屏", "快充版", "降噪版", "防水款", "商务款",
                               "学生款", "家用款", "礼盒装", "标准版", "豪华版", "青春版", "尊享版", "经典款",
                               "国行版", "港版机", "双卡版", "全网通", "白色款", "黑色款"};
inline const char* const kColours[] = {"黑色", "白色", "银色", "金色", "蓝色", "红色", "灰色", "粉色"};

// Product k of merchant m: the same model code at every merchant, so a model code is
// the rare word (found at each of the ten merchants once).
inline std::string model_of(long k)
{
    char code[32];
    std::snprintf(code, sizeof code, "HX%06ld", k);
    return code;
}

inline std::string name_of(long k, int m)
{
    return std::string(kBrands[k % 24]) + " " + kKinds[(k / 3) % 10] + " " + model_of(k) + " " + kColours[(k + m) % 8] +
           " " + std::to_string(16 << (k % 5)) + "GB " + kExtras[(k * 7 + m) % 30];
}

inline std::int64_t price_of(long k, int m, int round)
{
    return 1000 + (k * 7919 + m * 104729 + round * 3571) % 999000;
}

// The j-th of a list of distinct words, none asked twice until the list is through, so
// no kept page or kept search answers them: nine in ten a kind and a model code as a
// name holds them (10 offers), nine in a hundred a model code's first seven characters
// (100 offers), one in a hundred its first six (1,000). As many as there are model
// codes, then round again.
inline std::string distinct_word(long j, long per_merchant)
{
    const long per_round = per_merchant > 0 ? per_merchant : 1;
    const long k = j % per_round;
    std::string code = model_of(k);
    if (j % 100 == 0)
        return code.substr(0, 6);
    if (j % 10 == 0)
        return code.substr(0, 7);
    return std::string(kKinds[(k / 3) % 10]) + " " + code;
}

inline std::string merchant_name(int m)
{
    return "shop" + std::to_string(m);
}

} // namespace hh::bench::search_names
