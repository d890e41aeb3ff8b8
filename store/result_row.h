#pragma once
// One offer of a result page, as read from the page and as table cxnr stores it.
#include <QString>
#include <optional>

namespace hh {

struct ResultRow {
    qint64 offer_number = 0;   // 0: none (a row stored without one, by an older client)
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
    // Set when table cxnr holds neither "点击收藏" nor "已收藏" for the row (a row another
    // program wrote): the cell shows that text as it is, and it is no invitation.
    std::optional<QString> odd_favourite_text;
    // The page says the price is the lowest of the offer's recent history. Kept in memory
    // only: table cxnr has no field for it.
    bool history_low = false;
};

} // namespace hh
