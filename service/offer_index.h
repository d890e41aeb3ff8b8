#pragma once
// Finding offers by a word in their names without scanning the store. The index keeps
// what a result row shows of every offer in flat, chunked arrays (no object per offer,
// texts in one arena, the few merchants and promotion texts kept once), and lists, for
// every one-, two- and three-character piece of the lower-cased names, the offers whose
// names hold it in ascending order. A word of up to three characters is one piece, so
// its list is its answer; a longer word is looked for only among the offers its rarest
// three-character pieces share.
//
// The index follows the store's catalogue version: the offers changed since the version
// it holds are read from the store and applied in place a small batch at a time, so
// searches run between the batches and no search waits for the whole catalogue. A search
// that finds another one applying changes answers from what is applied so far.
//
// Reading a million offers and cutting their names into pieces takes seconds, so the
// index can be kept in a file between runs and read back whole at start, then brought
// up to the store's version like any other time. A file is read only when the store's
// offers not changed since its version are exactly those it holds, as they are.
#include "service/offer.h"
#include "service/price_history.h"
#include "service/product_merchants.h"
#include "service/store.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hh::service {

// The offers of one search: how many match in all, and the first `limit` of them.
struct SearchResult {
    std::int64_t total = 0;
    std::vector<SearchHit> hits;
    // The state of the index it was found in (see OfferIndex::ready), and the instant
    // from which one of its unmarked hits counts as at its history low.
    std::uint64_t generation = 0;
    std::int64_t marks_until_s = std::numeric_limits<std::int64_t>::max();
};

class OfferIndex {
public:
    static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

    explicit OfferIndex(Store& store);
    ~OfferIndex();
    OfferIndex(const OfferIndex&) = delete;
    OfferIndex& operator=(const OfferIndex&) = delete;

    // Reads the whole catalogue now, so the first search does not; later calls bring
    // the index up to the store's version.
    void load();

    // The file the index is kept in between runs: load() reads it when it belongs to
    // the store's catalogue, and reads the store instead when not.
    void keep_in(std::filesystem::path file) { file_ = std::move(file); }
    // Whether the last load() found the index in its file.
    bool loaded_from_file() const { return loaded_from_file_; }
    // Writes the index to its file, unless it is there as it is now; says whether it
    // wrote. Searches go on meanwhile; changes wait until it is handed to the system,
    // not until it is on the disk. Throws when it cannot write.
    bool save();

    // Offers whose name contains the word (Latin letters in any case), cheapest first,
    // then by number, as of at least the catalogue version in the context (unless
    // another search is applying changes at that moment); the context's favourites are
    // marked, and so are offers at the lowest price of their last kLowWindowDays days.
    // Withdrawn offers are found by no search.
    SearchResult search(const std::string& word, const SearchContext& context, std::size_t limit = kNoLimit);
    // The same for nobody, as of the store's version now.
    SearchResult search(const std::string& word, std::size_t limit = kNoLimit);

    // Brings the index up to the context's version as a search would, and says which
    // state of it a search would now see: a search's answer stays the same (but for
    // its history-low marks, which come with time) while this number does, except that
    // while changes are being applied a search may answer from before them or from part
    // of them; the number moves once they are all in.
    std::uint64_t ready(const SearchContext& context);

    // The hits and every offer of the same products: offers whose GTINs agree, or
    // without GTINs, whose brands and MPNs agree, whatever their names; cheapest first,
    // at most `limit` of them.
    std::vector<SearchHit> with_same_products(const std::vector<SearchHit>& hits, std::size_t limit = kNoLimit);

    // The catalogue version the index holds; -1 before it is loaded.
    std::int64_t version() const { return version_.load(); }
    std::int64_t offer_count() const;

private:
    using Slot = std::uint32_t;
    using TextRef = std::uint32_t;
    class FileOut;  // the index's file being written
    class FileIn;   // and being read back

    // One offer: what its result row shows, in 64 bytes.
    struct Entry {
        std::int64_t offer_number = 0;
        std::int64_t price_cents = 0;
        std::int64_t popularity = 0;
        // At its history low in every window starting at or after this instant.
        std::int64_t low_from_s = 0;
        std::uint64_t product = 0;  // hash of what makes it one product; 0: none
        TextRef name = 0, product_code = 0, merchant = 0, cxsj = 0, hdxx = 0, availability = 0;
        bool withdrawn = false;
        // Its name changed after it was listed: lists may still hold it under pieces of
        // its old name, so a match by list alone is checked against the name.
        bool renamed = false;
    };

    // Zeroed memory from the system for one chunk of texts or entries, in huge pages
    // where it allows: a start fills a million entries and their texts, and page by page
    // it would fault once every 4 KiB and have each page zeroed twice.
    static void* map_zeroed(std::size_t bytes);
    static void unmap(void* at, std::size_t bytes);
    template <typename T, std::size_t N>
    class Chunk {
    public:
        Chunk() = default;
        ~Chunk() { reset(); }
        Chunk(const Chunk&) = delete;
        Chunk& operator=(const Chunk&) = delete;
        explicit operator bool() const { return data_ != nullptr; }
        T* get() const { return data_; }
        T& operator[](std::size_t i) const { return data_[i]; }
        void make()
        {
            if (!data_)
                data_ = static_cast<T*>(map_zeroed(N * sizeof(T)));
        }
        void reset()
        {
            if (data_)
                unmap(std::exchange(data_, nullptr), N * sizeof(T));
        }

    private:
        T* data_ = nullptr;
    };

    // Append-only bytes in chunks that never move, so readers keep reading while texts
    // are added behind them. A reference is the offset of a length-prefixed text.
    class TextArena {
    public:
        TextRef add(std::string_view text);
        std::string_view get(TextRef ref) const;
        std::size_t bytes() const { return size_; }
        void clear();
        void save(FileOut& out) const;
        void restore(FileIn& in);

    private:
        static constexpr int kChunkBits = 22;
        std::array<Chunk<char, (std::size_t(1) << kChunkBits)>, (std::size_t(1) << (32 - kChunkBits))> chunks_;
        std::size_t size_ = 0;
    };

    // Values in chunks that never move, for the same reason.
    template <typename T>
    class ChunkedArray {
    public:
        T& operator[](Slot slot) { return chunks_[slot >> kChunkBits][slot & kChunkMask]; }
        const T& operator[](Slot slot) const { return chunks_[slot >> kChunkBits][slot & kChunkMask]; }
        // Room for slot `count`, the next one.
        void reserve_next(Slot count)
        {
            chunks_[count >> kChunkBits].make();
        }
        void clear()
        {
            for (auto& chunk : chunks_)
                chunk.reset();
        }
        // The first `count` values, a chunk at a time.
        void save(FileOut& out, Slot count) const;
        void restore(FileIn& in, Slot count);

    private:
        static constexpr int kChunkBits = 16;
        static constexpr Slot kChunkMask = (Slot(1) << kChunkBits) - 1;
        std::array<Chunk<T, (std::size_t(1) << kChunkBits)>, (std::size_t(1) << (32 - kChunkBits))> chunks_;
    };

    // Memory for the lists of the whole catalogue, taken from the system in one piece
    // in huge pages where it allows: filled at start, a page at a time would cost a
    // fault every thousand slots.
    class Slab {
    public:
        Slab() = default;
        explicit Slab(std::size_t slots);
        // The slots of a file, from a page-aligned offset, mapped privately: the lists
        // lent them are full, so a change moves a list to room of its own and nothing
        // is ever written there.
        Slab(int fd, std::uint64_t offset, std::size_t slots);
        ~Slab();
        Slab(Slab&& other) noexcept;
        Slab& operator=(Slab&& other) noexcept;
        Slot* data() const { return data_; }

    private:
        Slot* data_ = nullptr;
        std::size_t bytes_ = 0;
    };

    // One piece's slots, ascending: a stretch of the slab when loaded, moved to room of
    // its own once it outgrows it.
    class SlotList {
    public:
        const Slot* begin() const { return data_; }
        const Slot* end() const { return data_ + size_; }
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        Slot back() const { return data_[size_ - 1]; }
        // The room lent is full already.
        void fill() { size_ = capacity_; }
        // Where the room lent starts, to be filled before fill().
        Slot* room() { return data_; }
        // Room for `capacity` slots that this list does not own.
        void lend(Slot* room, std::uint32_t capacity);
        void push_back(Slot slot);
        void insert(const Slot* at, Slot slot);

    private:
        void grow();

        Slot* data_ = nullptr;
        std::uint32_t size_ = 0, capacity_ = 0;
        std::unique_ptr<Slot[]> own_;
    };

    // Piece -> its list, by open addressing: a lookup costs a hash and a probe or two,
    // which matters when a million names are listed at start.
    class PieceLists {
    public:
        const SlotList* find(std::uint64_t key) const;
        // The list of a piece, made empty when new. Piece keys are never 0.
        SlotList& operator[](std::uint64_t key);
        // The same by number: a piece's number stays while the index lives.
        std::uint32_t index(std::uint64_t key);
        SlotList& at(std::uint32_t index) { return lists_[index]; }
        // The number of a piece the table holds.
        std::uint32_t number(std::uint64_t key) const;
        // Lends each list its room in one slab, sized by `sizes` (by list number).
        void lend(const std::vector<std::uint32_t>& sizes);
        // Each list's room lent is full now.
        void fill_all();
        // The same in this slab, which holds them all.
        void lend(const std::vector<std::uint32_t>& sizes, Slab slab);
        void save(FileOut& out) const;
        void restore(FileIn& in);
        // Whether every slot the lists hold is below `count`.
        bool all_below(Slot count) const;

    private:
        std::size_t bucket(std::uint64_t key) const;
        void grow();

        std::vector<std::uint64_t> keys_;    // 0: an empty bucket
        std::vector<std::uint32_t> where_;   // bucket -> index in lists_
        std::vector<SlotList> lists_;
        Slab slab_;
        int bits_ = 0;
    };

    struct Prepared;  // one changed offer, ready to apply
    class Matcher;
    // From the file the index is kept in, into the empty index; false (the index empty
    // again) when there is none or it does not belong to the store's catalogue.
    bool restore();
    void clear();

    std::shared_lock<std::shared_mutex> read_lock() const;
    std::unique_lock<std::shared_mutex> write_lock();
    void catch_up(std::int64_t version, bool wait);
    void apply(std::vector<Prepared>& batch);
    Prepared prepare(const OfferRow& offer, const std::vector<PricePoint>& history, bool with_pieces = true);
    // Reads the whole catalogue into the empty index; returns its version.
    std::int64_t load_whole();
    TextRef intern(std::string_view text);
    // The slot of an offer number, or count_ when the index has none.
    Slot slot_of(std::int64_t offer_number) const;
    Offer offer_at(Slot slot) const;
    SearchHit hit_at(Slot slot, const std::vector<std::int64_t>& favourites, std::int64_t window_start) const;
    // Sets the result's marks_until_s from its hits, found at these slots.
    void mark_until(SearchResult& result, const std::vector<Slot>& slots) const;

    Store& store_;
    std::filesystem::path file_;
    bool loaded_from_file_ = false;
    std::mutex save_mutex_;              // one writer of the file at a time
    std::int64_t saved_version_ = -1;    // the version in the file; its writer's only
    std::atomic<std::int64_t> version_{-1};
    std::mutex update_mutex_;            // one applier at a time; it alone adds texts and entries
    mutable std::shared_mutex mutex_;    // searches share it; a batch being applied holds it alone
    mutable std::mutex gate_;            // held by an applier waiting for mutex_
    TextArena texts_;
    ChunkedArray<Entry> entries_;
    // Each slot's price again, or -1 when withdrawn: what a search reads of every offer
    // a word finds, packed tightly, so a word found in many names costs little.
    ChunkedArray<std::int64_t> prices_;
    // Each slot's Entry::renamed again, for the same reason.
    ChunkedArray<std::uint8_t> renamed_;
    Slot count_ = 0;                     // published entries
    // piece -> slots, ascending. The pieces are dealt to two tables by a hash, so the
    // whole catalogue's lists are built on two threads at start, each filling its own.
    static constexpr std::size_t kShards = 2;
    static std::size_t shard_of(std::uint64_t key) { return std::size_t((key * 0xD6E8FEB86659FD93ull) >> 40) % kShards; }
    PieceLists& lists_of(std::uint64_t key) { return shards_[shard_of(key)]; }
    const PieceLists& lists_of(std::uint64_t key) const { return shards_[shard_of(key)]; }
    // What the pieces of the names counted so far need of one table: how many slots
    // each of its lists takes, and the last slot counted in each.
    struct PieceCounts {
        std::vector<std::uint32_t> sizes;
        std::vector<Slot> last;
    };
    // Counts the pieces of the names at [from, to) into both tables' counts, listing
    // each new piece, and counts their products' merchants.
    void count_pieces(Slot from, Slot to, std::array<PieceCounts, kShards>& counts);
    // Fills one table's lists, lent their room as counted (`sizes`), with the slots
    // [from, to): forward from each list's start, or backward from its end.
    void fill_shard(std::size_t shard, const std::vector<std::uint32_t>& sizes, Slot from, Slot to, bool backward);
    std::array<PieceLists, kShards> shards_;
    ProductMerchants product_merchants_;  // of the offers on offer
    // Texts many offers share (merchants, promotions), looked up by a borrowed view.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, TextRef, TextHash, std::equal_to<>> interned_;  // applier's only
    std::vector<TimedPrice> timed_;  // the applier's buffer for one offer's history
    // Searches that cost a long pass (a common word of more than three characters, whose
    // every candidate's name is read), kept until the next batch changes the index.
    struct KeptSearch {
        std::uint64_t generation = 0;
        std::uint64_t names_generation = 0;
        std::int64_t total = 0;
        std::vector<Slot> best;
        // Every offer on offer when it was read whose name holds the word, ascending.
        std::shared_ptr<const std::vector<Slot>> matches;
    };
    // Moves when a catch-up has applied its last batch: what was kept while batches went
    // in is let go at once when the changes are all in.
    std::atomic<std::uint64_t> generation_{0};
    // Moves with every batch that adds an offer, renames one or offers one again.
    std::atomic<std::uint64_t> names_generation_{0};
    std::size_t kept_match_slots_ = 0;
    mutable std::mutex kept_mutex_;
    std::unordered_map<std::string, KeptSearch> kept_;  // limit and lowered word -> result
    // Slots hold ascending offer numbers (new offers get the next number), so a number
    // is found by bisection; false once one came out of turn, and then by a scan.
    bool ordered_ = true;
};

} // namespace hh::service
