#pragma once
// One favourite of a favourites or price-drop page, as read from the page and as table
// scnr stores it: the page's twelve cells, texts as the page wrote them (the link with the
// client's affiliate identifiers). An empty text is a cell the page left empty.
#include <QString>

namespace hh {

struct FavouriteRow {
    QString favourite_id;        // the service's number; deletes it
    QString user;                // the account name as the page gives it
    QString offer_id;            // the service's number of the offer
    QString product_code;
    QString product_name;
    QString thumbnail_url;
    QString large_picture_url;
    QString stored_time;         // when it became a favourite
    QString stored_price;        // empty: none, or none that could be read
    QString current_price;       // empty: none, or none that could be read
    QString product_link;
    QString merchant;
};

} // namespace hh
