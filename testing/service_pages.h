#pragma once
// Pages and pictures as the service sends them, for tests of the page readers: builders
// of serialized result and favourites pages, and a picture server on loopback.
#include "testing/loopback_server.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace hh::testing {

// The bytes served for a picture name: a small JPEG picture that carries the name.
QByteArray picture_bytes(const QString& name);

// A loopback picture server:
//   /pic/NAME.jpg   200 with picture_bytes(NAME)
//   /error-page.jpg 200 with an HTML page
//   /half/NAME.jpg  200 with the first half of picture_bytes(NAME)
//   /empty.jpg      200 with nothing
//   /missing.jpg    404
//   /moved.jpg      302 to /pic/moved.jpg
//   /stall.jpg      held at the gate until it is released
class PictureServer : public LoopbackServer {
public:
    PictureServer();
};

// A loopback address nothing listens on: a fetch of it fails at once.
inline const QString kDeadPicture = QStringLiteral("http://127.0.0.1:1/none.jpg");

// One result row as the service writes it; every text goes into its cell as given.
// Only the twelfth cell is empty by default, so each row adds one empty cell to the page.
struct OfferCells {
    QString offer_number = "1";
    QString product_code = "P1";
    QString product_name = "商品";
    QString thumbnail_url = kDeadPicture;
    QString large_picture_url = kDeadPicture;
    QString popularity = "20";
    QString price = "10.00";
    QString link = "http://shop.example/item?id=1";
    QString merchant = "京东商城";
    QString extra_text = "2013-01-01";
    QString offer_text = "包邮";
    QString favourite = "No";
    QString history_low;   // the 14th cell of newer pages; null: a page without it
};

// A serialized search result page: the rows, then (with foot) the foot row of two empty
// cells. Each row has one empty cell (its 12th), so the page has rows + 2 with the foot.
QString result_page(const QVector<OfferCells>& rows, bool foot = true);

// Wraps serialized body lines into a page: a head line and the body line before them.
QString page_of(const QStringList& body_lines);

// A favourite's cells as the favourites page writes them: twelve, and on newer pages the
// lowest and highest price since it was stored.
struct FavouriteCells {
    QString favourite_id = "1";
    QString user = "hh1";
    QString offer_id = "100";
    QString product_code = "F1";
    QString product_name = "收藏品";
    QString thumbnail_url = kDeadPicture;
    QString large_picture_url = kDeadPicture;
    QString stored_time = "2013-01-01 10:00:00";
    QString stored_price = "99.50";
    QString current_price = "89.50";
    QString link = "http://shop.example/item?id=2";
    QString merchant = "淘宝网";
    // Both null: a page without the 13th and 14th cells.
    QString lowest_since_stored;
    QString highest_since_stored;
    // Null: a page without the 15th cell (the offer's availability).
    QString availability;
};

// A favourites page: (with header) the "序列" header row, then one row per favourite.
QString favourites_page(const QVector<FavouriteCells>& rows, bool header = true);

} // namespace hh::testing
