#pragma once
// Reading the price-drop page for a check in the background. It reads the page into plain
// values and never touches table scnr, which holds the list the user is looking at.
#include "watch/alert_rule.h"

#include <QString>
#include <QVector>
#include <atomic>

namespace hh {

class HttpClient;
class PageText;

// A favourite as the page lists it; in DropPage::drops, one whose current price is below
// its stored one.
struct FavouriteDrop {
    QString favourite_id;      // cell 1 (scnr.ufid)
    QString product_name;      // cell 5 (scnr.cpmc), references decoded
    QString merchant;          // cell 12 (scnr.sjlx)
    qint64 stored_fen = 0;     // cell 9 (scnr.scjg)
    qint64 current_fen = 0;    // cell 10 (scnr.gxjg)
    QString offer_number{};    // cell 3 (scnr.scid): the offer's number on its history page
    QString link{};            // cell 11 (scnr.cplj), references decoded
    Availability availability = Availability::Unknown;   // cell 15, newer pages only
};

struct DropPage {
    bool recognised = false;   // it looked like a favourites page
    int rows = 0;              // favourites listed, drops or not
    int unreadable = 0;        // listed favourites without an id or a readable pair of prices
    QVector<FavouriteDrop> drops;
    QVector<FavouriteDrop> listed;   // every readable favourite, drops or not, in page order
};

// The page is framed and recognised as the favourites listing frames and recognises it:
// a line holding "序列" or the account name makes it a favourites page; rows are read only
// when there are at least two row starts; a row whose first cell line holds "序列" is the
// header. Rows whose price went up or stayed are listed but are no drops.
DropPage read_drop_page(const PageText& page, const QString& acct_user);

struct DropFetch {
    enum Status {
        Read,            // a favourites page came back and was read
        Unreachable,     // no answer, or an answer that is not 2xx
        NotRecognised,   // an answer, but no favourites page (a refused account, another site)
    };
    Status status = Unreachable;
    QString error;       // why, for Unreachable and NotRecognised
    DropPage page;
};

// Fetches "ListAllMyFav.aspx?...&d=down" for the account and reads it; with whole_list
// the page of every favourite, which a return to stock needs (its price need not have
// moved). A set cancel flag ends the transfer early (the answer is then Unreachable).
DropFetch fetch_drop_page(HttpClient& http, const QString& service_host, const QString& acct_user,
                          const QString& acct_pass, const std::atomic_bool* cancel = nullptr, bool whole_list = false);

} // namespace hh
