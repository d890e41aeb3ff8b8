#pragma once
// Table scnr: the favourites or price-drop list last fetched from the service.
#include <QLatin1String>
#include <QString>

namespace hh::favourites_table {
inline constexpr QLatin1String name{"scnr"};
inline constexpr QLatin1String favourite_id{"ufid"};     // the service's number; deletes it
inline constexpr QLatin1String user{"user"};             // account name as the page gives it
inline constexpr QLatin1String offer_id{"scid"};         // the service's number of the offer
inline constexpr QLatin1String product_code{"cph"};
inline constexpr QLatin1String product_name{"cpmc"};
inline constexpr QLatin1String thumbnail_url{"xtp"};
inline constexpr QLatin1String large_picture_url{"dtp"};
inline constexpr QLatin1String stored_time{"scsj"};      // when it became a favourite
inline constexpr QLatin1String stored_price{"scjg"};     // price at that time
inline constexpr QLatin1String current_price{"gxjg"};
inline constexpr QLatin1String product_link{"cplj"};
inline constexpr QLatin1String merchant{"sjlx"};
inline constexpr QLatin1String fetch_day{"scrq"};        // days since 30 December 1899
inline constexpr QLatin1String delete_text{"bz2"};       // "删除收藏"
inline constexpr QLatin1String comparison_text{"jjcj"};  // "精准比价"
inline constexpr QLatin1String picture_text{"bz1"};      // the picture column; never written

// Empties the table in one statement.
inline QString delete_all()
{
    return QStringLiteral("delete from %1").arg(name);
}
} // namespace hh::favourites_table
