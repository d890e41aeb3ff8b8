#pragma once
// The run's shared state that the page readers consult.
#include "platform/ui_port.h"

#include <QString>

namespace hh {

// Which view the window shows; completed pages are read according to it.
enum class ViewMode {
    NotShown,       // before the window is first shown
    Search,         // the start page and the search results
    Favourites,     // "商品收藏夹"
    PriceDrops,     // "商品降价通知"
};

struct Session {
    ViewMode view_mode = ViewMode::NotShown;
    QString app_dir;            // with trailing separator
    QString temp_dir;           // with trailing separator, or empty
    // Deciphered from the settings row.
    QString ver_text;
    QString acct_user;
    QString acct_pass;
    QString aff_pid;
    QString aff_union;

    QString picture_dir() const { return temp_dir + QStringLiteral("hhpic/"); }
};

} // namespace hh
