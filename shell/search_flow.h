#pragma once
// One search's steps in their order, apart from the widgets that start and show it: the
// request is made of the word and the account, asked first, then the page before it is
// dropped, and the completed page is read as the search that asked for it, and only while
// the results view still wants it. A blank word asks for nothing and drops nothing. What
// each step does is the view's; the order and what is in flight are kept here.
#include "search/search_request.h"

#include <functional>
#include <optional>

namespace hh {

class SearchFlow {
public:
    struct Steps {
        // Sends the request; returns at once, the page completes later.
        std::function<void(const SearchRequest&)> ask;
        // The request sent is not wanted after all.
        std::function<void()> cancel;
        // Drops the page before this one; returns whether the word's pictures were indexed
        // before. May throw: then the new page is not read.
        std::function<bool(const QString& word)> drop_previous;
        // Reads the completed page as the search that asked for it; from_server: false when
        // the loader made the page itself.
        std::function<void(const SearchRequest&, bool from_server)> read;
    };

    explicit SearchFlow(Steps steps) : steps_(std::move(steps)) {}

    // Starts a search of word (already trimmed) under the account; false when the word is
    // blank and nothing was asked.
    bool start(const QString& word, const QString& account_user, const QString& account_password);
    // The page asked for completed; it is read when a search is in flight and wanted says
    // its view still shows. Returns whether it was read.
    bool complete(bool wanted, bool from_server);

    // The search whose page is on its way or shown: none before the first search, and none
    // while a search is being started or after one failed to start.
    const std::optional<SearchRequest>& in_flight() const { return in_flight_; }

private:
    Steps steps_;
    std::optional<SearchRequest> in_flight_;
};

} // namespace hh
