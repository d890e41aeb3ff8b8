#include "service/offer_index.h"

#include "service/catalogue.h"
#include "service/store.h"

#include <algorithm>

namespace hh::service {
namespace {

// Length of the UTF-8 sequence that starts with byte b; a stray byte counts as one.
size_t sequence_length(unsigned char b)
{
    if (b >= 0xF0)
        return 4;
    if (b >= 0xE0)
        return 3;
    if (b >= 0xC0)
        return 2;
    return 1;
}

// Start offsets of the characters of text, and its size at the end.
std::vector<size_t> character_starts(const std::string& text)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); i += sequence_length(static_cast<unsigned char>(text[i])))
        starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

} // namespace

OfferIndex::OfferIndex(Store& store) : store_(store) {}

std::vector<std::string> OfferIndex::pieces(const std::string& text)
{
    const std::string lowered = ascii_lower(text);
    const auto starts = character_starts(lowered);
    std::vector<std::string> out;
    for (size_t c = 0; c + 1 < starts.size(); ++c) {
        out.push_back(lowered.substr(starts[c], starts[c + 1] - starts[c]));
        if (c + 2 < starts.size())
            out.push_back(lowered.substr(starts[c], starts[c + 2] - starts[c]));
    }
    return out;
}

std::shared_ptr<const OfferIndex::Snapshot> OfferIndex::build(Store& store)
{
    auto snapshot = std::make_shared<Snapshot>();
    CatalogueState state = store.catalogue();
    snapshot->version = state.version;
    state.histories.resize(state.offers.size());
    // Withdrawn offers are kept for the favourites that hold them, but found by no search.
    std::vector<size_t> order;
    order.reserve(state.offers.size());
    for (size_t i = 0; i < state.offers.size(); ++i)
        if (!state.offers[i].withdrawn)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Offer& x = state.offers[a];
        const Offer& y = state.offers[b];
        return x.price_cents != y.price_cents ? x.price_cents < y.price_cents : x.bh < y.bh;
    });
    snapshot->offers.reserve(order.size());
    snapshot->lowered_names.reserve(order.size());
    snapshot->histories.reserve(order.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        Offer& offer = state.offers[order[i]];
        snapshot->lowered_names.push_back(ascii_lower(offer.name));
        for (auto& piece : pieces(offer.name)) {
            auto& list = snapshot->postings[std::move(piece)];
            if (list.empty() || list.back() != i)
                list.push_back(i);
        }
        if (auto key = product_key(offer); !key.empty())
            snapshot->products[std::move(key)].push_back(i);
        std::vector<TimedPrice> history;
        history.reserve(state.histories[order[i]].size());
        for (const auto& point : state.histories[order[i]])
            history.push_back({point.at_s, point.price_cents});
        snapshot->histories.push_back(std::move(history));
        snapshot->offers.push_back(std::make_shared<const Offer>(std::move(offer)));
    }
    return snapshot;
}

std::shared_ptr<const OfferIndex::Snapshot> OfferIndex::current(std::int64_t version)
{
    {
        std::lock_guard lock(mutex_);
        if (snapshot_ && snapshot_->version >= version)
            return snapshot_;
    }
    std::lock_guard rebuilding(rebuild_mutex_);
    {
        // Someone else may have rebuilt while this one waited.
        std::lock_guard lock(mutex_);
        if (snapshot_ && snapshot_->version >= version)
            return snapshot_;
    }
    auto fresh = build(store_);
    std::lock_guard lock(mutex_);
    snapshot_ = fresh;
    return fresh;
}

std::string OfferIndex::product_key(const Offer& offer)
{
    if (!offer.gtin.empty())
        return "gtin " + offer.gtin;
    if (!offer.brand.empty() && !offer.mpn.empty())
        return "mpn " + ascii_lower(offer.brand) + "\t" + ascii_lower(offer.mpn);
    return {};
}

std::vector<SearchHit> OfferIndex::with_same_products(const std::vector<SearchHit>& hits)
{
    const auto snapshot = current(store_.catalogue_version());
    std::vector<std::uint32_t> found;
    std::unordered_map<std::int64_t, bool> listed;
    for (const auto& hit : hits) {
        listed[hit.offer->bh] = true;
        const auto key = product_key(*hit.offer);
        if (key.empty())
            continue;
        const auto it = snapshot->products.find(key);
        if (it != snapshot->products.end())
            found.insert(found.end(), it->second.begin(), it->second.end());
    }
    std::vector<SearchHit> all = hits;
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (const std::uint32_t i : found)
        if (!listed.count(snapshot->offers[i]->bh))
            all.push_back({snapshot->offers[i], false, false});
    std::stable_sort(all.begin(), all.end(), [](const SearchHit& a, const SearchHit& b) {
        return a.offer->price_cents != b.offer->price_cents ? a.offer->price_cents < b.offer->price_cents
                                                            : a.offer->bh < b.offer->bh;
    });
    return all;
}

std::vector<SearchHit> OfferIndex::search(const std::string& word)
{
    SearchContext nobody;
    nobody.catalogue_version = store_.catalogue_version();
    return search(word, nobody);
}

std::vector<SearchHit> OfferIndex::search(const std::string& word, const SearchContext& context)
{
    std::vector<SearchHit> hits;
    if (word.empty())
        return hits;
    const auto snapshot = current(context.catalogue_version);
    const std::string lowered = ascii_lower(word);

    // Every name holding the word holds each of its pieces, so the offers of its
    // rarest piece are all the candidates there are.
    const std::vector<std::uint32_t>* candidates = nullptr;
    for (const auto& piece : pieces(word)) {
        const auto it = snapshot->postings.find(piece);
        if (it == snapshot->postings.end())
            return hits;
        if (!candidates || it->second.size() < candidates->size())
            candidates = &it->second;
    }
    if (!candidates)
        return hits;

    const auto& favourites = context.favourites;
    const std::int64_t window_start = store_.clock().now_s() - std::int64_t(kLowWindowDays) * 86400;
    for (const std::uint32_t i : *candidates) {
        if (snapshot->lowered_names[i].find(lowered) == std::string::npos)
            continue;
        const auto& o = snapshot->offers[i];
        hits.push_back({o, std::binary_search(favourites.begin(), favourites.end(), o->bh),
                        at_history_low(snapshot->histories[i], o->price_cents, window_start)});
    }
    return hits;
}

} // namespace hh::service
