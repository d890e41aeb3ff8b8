#include "search_flow.h"

namespace hh {

bool SearchFlow::start(const QString& word, const QString& account_user, const QString& account_password)
{
    // A blank word is not sent, so nothing is on its way and nothing is emptied.
    if (word.isEmpty())
        return false;
    SearchRequest request{word, account_user, account_password};
    in_flight_.reset();
    // Asked first: the page is on its way while the old one is dropped.
    steps_.ask(request);
    try {
        request.word_indexed = steps_.drop_previous(request.word);
    } catch (...) {
        // What cannot drop the old page would not let the new one be stored either.
        steps_.cancel();
        throw;
    }
    in_flight_ = std::move(request);
    return true;
}

bool SearchFlow::complete(bool wanted, bool from_server)
{
    if (!wanted || !in_flight_)
        return false;
    steps_.read(*in_flight_, from_server);
    return true;
}

} // namespace hh
