#pragma once
// Table cxnr: the offers of the current search, in page order. Emptied at start-up and by
// every search.
#include <QLatin1String>
#include <QString>

namespace hh::results_table {
inline constexpr QLatin1String name{"cxnr"};
inline constexpr QLatin1String offer_number{"bh"};       // the service's number of the offer
inline constexpr QLatin1String product_code{"cph"};      // names the picture files, keys tpb
inline constexpr QLatin1String product_name{"cpmc"};
inline constexpr QLatin1String thumbnail_url{"xtp"};
inline constexpr QLatin1String large_picture_url{"dtp"};
inline constexpr QLatin1String popularity{"rc"};         // sales or reviews
inline constexpr QLatin1String price{"jg"};              // yuan
inline constexpr QLatin1String product_link{"cplj"};     // with our affiliate identifiers
inline constexpr QLatin1String merchant{"sjlx"};         // "淘宝网", "京东商城", ...
inline constexpr QLatin1String extra_text{"cxsj"};       // a further page cell, stored only
inline constexpr QLatin1String offer_text{"hdxx"};       // column "优惠"
inline constexpr QLatin1String trust_label{"zpbz"};
inline constexpr QLatin1String star_rating{"pjjb"};
inline constexpr QLatin1String favourite_state{"check"}; // "点击收藏" or "已收藏"
inline constexpr QLatin1String picture_text{"bz1"};      // "加载中…" until a thumbnail covers it
inline constexpr QLatin1String comparison_text{"bz2"};   // "精准比价"
inline constexpr QLatin1String search_day{"cxrq"};       // days since 30 December 1899

// Every row in the order it was stored: a page's rows in page order.
inline QString select_in_page_order()
{
    return QStringLiteral("select * from %1 order by rowid").arg(name);
}

// Empties the table in one statement.
inline QString delete_all()
{
    return QStringLiteral("delete from %1").arg(name);
}
} // namespace hh::results_table
