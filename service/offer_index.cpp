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
    std::stable_sort(state.offers.begin(), state.offers.end(), [](const Offer& a, const Offer& b) {
        return a.price_cents != b.price_cents ? a.price_cents < b.price_cents : a.bh < b.bh;
    });
    snapshot->offers.reserve(state.offers.size());
    snapshot->lowered_names.reserve(state.offers.size());
    for (std::uint32_t i = 0; i < state.offers.size(); ++i) {
        snapshot->lowered_names.push_back(ascii_lower(state.offers[i].name));
        for (auto& piece : pieces(state.offers[i].name)) {
            auto& list = snapshot->postings[std::move(piece)];
            if (list.empty() || list.back() != i)
                list.push_back(i);
        }
        snapshot->offers.push_back(std::make_shared<const Offer>(std::move(state.offers[i])));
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
    for (const std::uint32_t i : *candidates) {
        if (snapshot->lowered_names[i].find(lowered) == std::string::npos)
            continue;
        const auto& o = snapshot->offers[i];
        hits.push_back({o, std::binary_search(favourites.begin(), favourites.end(), o->bh)});
    }
    return hits;
}

} // namespace hh::service
