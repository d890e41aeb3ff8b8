#pragma once
// A search as it is passed down, and the progress shown while it is out.
#include <QString>

namespace hh {

// One search as the user asked for it, handed down with its page: the word (trimmed, never
// blank), the account it is asked under, and whether the word's picture index held rows
// before it (then its thumbnails are fetched and indexed already).
struct SearchRequest {
    QString word;
    QString account_user;
    QString account_password;
    bool word_indexed = false;
};

// The progress shown while the request is out: 5 to 19, at random.
int search_progress_start();

} // namespace hh
