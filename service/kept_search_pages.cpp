#include "service/kept_search_pages.h"

#include <algorithm>

namespace hh::service {

std::shared_ptr<const KeptSearchPages::Page> KeptSearchPages::find(const std::string& host, const std::string& word,
                                                                   std::uint64_t generation, std::int64_t now_s,
                                                                   const std::vector<std::int64_t>& favourites) const
{
    std::shared_ptr<const Page> page;
    {
        std::lock_guard lock(mutex_);
        const auto it = pages_.find(key(host, word));
        if (it == pages_.end())
            return nullptr;
        page = it->second;
    }
    if (page->generation != generation || now_s >= page->marks_until_s)
        return nullptr;
    // Both lists ascend: one merge pass finds a favourite the page would mark.
    auto listed = page->offers.begin();
    for (const std::int64_t favourite : favourites) {
        listed = std::lower_bound(listed, page->offers.end(), favourite);
        if (listed == page->offers.end())
            break;
        if (*listed == favourite)
            return nullptr;
    }
    return page;
}

void KeptSearchPages::keep(const std::string& host, const std::string& word, Page page)
{
    std::sort(page.offers.begin(), page.offers.end());
    auto kept = std::make_shared<const Page>(std::move(page));
    std::lock_guard lock(mutex_);
    // Pages of words nobody asks for again are let go all at once, now and then.
    if (pages_.size() >= kMaxPages)
        pages_.clear();
    pages_[key(host, word)] = std::move(kept);
}

} // namespace hh::service
