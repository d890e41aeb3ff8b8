#pragma once
// The hot keywords of the start page, by row (from 0) and column (from 0): row 3,
// column 2 is "iphone5". Also shown by the start-up bench's text-only reference.
namespace hh {

inline constexpr int kHotWordRows = 6;
inline constexpr int kHotWordColumns = 8;

inline constexpr const char* kHotWords[kHotWordRows][kHotWordColumns] = {
    {"舌尖中国", "婴儿奶粉", "左旋肉碱", "减肥药", "瘦腿精油", "按摩器", "健身器", "胶原蛋白"},
    {"女装新款", "连衣裙", "长袖T恤", "女装雪纺", "新款韩版", "情侣装", "亲子装", "休闲裤"},
    {"身体美白", "防脱生发", "BB霜", "香奈儿", "芳草集", "金戒指", "手链", "水晶项链"},
    {"苹果手机", "安卓手机", "iphone5", "iphone4", "乐Phone", "HTC", "小米手机", "三星手机"},
    {"智能手机", "ipad2", "ipad3", "ipod", "液晶电视", "自动洗衣机", "电冰箱", "笔记本电脑"},
    {"苹果/APPLE", "诺基亚", "联想", "华为", "ZTE/中兴", "摩托罗拉", "Sony/索尼", "OPPO/欧普"},
};

} // namespace hh
