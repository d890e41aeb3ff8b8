#pragma once
// Search pages as last sent, for the next request of the same word on the same address.
// A page is the same for everybody who holds none of its offers as a favourite until the
// index changes or one of its offers comes to count as at its history low, so a word
// asked for again and again is neither searched nor written again meanwhile.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace hh::service {

class KeptSearchPages {
public:
    static constexpr std::size_t kMaxPages = 256;

    struct Page {
        std::uint64_t generation = 0;      // of the index it was found in
        std::int64_t marks_until_s = 0;    // valid before this instant
        std::vector<std::int64_t> offers;  // the numbers it lists, ascending
        std::string body;
    };

    // The page kept for the word on this address, if it was found in this generation
    // of the index, is still valid now, and lists none of these favourites (ascending).
    std::shared_ptr<const Page> find(const std::string& host, const std::string& word, std::uint64_t generation,
                                     std::int64_t now_s, const std::vector<std::int64_t>& favourites) const;
    // Keeps a page that marks no favourite; offers need not be sorted.
    void keep(const std::string& host, const std::string& word, Page page);

private:
    static std::string key(const std::string& host, const std::string& word) { return host + '\n' + word; }

    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const Page>> pages_;
};

} // namespace hh::service
