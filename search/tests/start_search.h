#pragma once
// The data steps of a search request on the rig, as the window runs them.
#include "search/search_request.h"
#include "store/picture_index_store.h"
#include "testing/client_rig.h"

namespace hh::testing {

// The request of the word, under the rig's account; its word_indexed says whether the word
// was indexed already.
inline SearchRequest start_search(ClientRig& rig, const QString& word)
{
    SearchRequest request{word.trimmed(), rig.session.acct_user, rig.session.acct_pass};
    rig.results->clear();
    request.word_indexed = !PictureIndexStore(*rig.db).products_of(request.word).isEmpty();
    return request;
}

} // namespace hh::testing
