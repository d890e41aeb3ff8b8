#pragma once
// One offer of a result page, as read from the page and as table cxnr stores it.
#include <QString>

namespace hh {

struct ResultRow {
    qint64 offer_number = 0;
    QString product_code;
    QString product_name;
    QString thumbnail_url;
    QString large_picture_url;
    QString popularity;      // a whole number as the page wrote it; empty: none
    QString price;           // as the page wrote it; empty: none, or none that could be read
    QString product_link;    // with the client's affiliate identifiers
    QString merchant;
    QString extra_text;
    QString offer_text;
    QString trust_label;     // empty without a popularity
    QString star_rating;     // empty without a popularity
    bool favourite = false;
    // The page says the price is the lowest of the offer's recent history. Kept in memory
    // only: table cxnr has no field for it.
    bool history_low = false;
};

} // namespace hh
