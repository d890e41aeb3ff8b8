#pragma once
// The data steps of a search request on the rig, as the window runs them.
#include "search/search_request.h"
#include "testing/client_rig.h"

namespace hh::testing {

// Returns whether the word was indexed already.
inline bool start_search(ClientRig& rig, const QString& word)
{
    rig.session.search_word = word.trimmed();
    empty_results(*rig.results_query);
    rig.session.word_indexed = open_picture_index(*rig.picture_index_query, rig.session.search_word);
    reopen(*rig.results_query);
    return rig.session.word_indexed;
}

} // namespace hh::testing
