#include "service/offer_index.h"

#include "service/catalogue.h"
#include "service/price_history.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <sys/mman.h>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <exception>
#include <stdexcept>
#include <thread>

namespace hh::service {
namespace {

// Offers applied under one exclusive hold of the index: small enough that a search
// arriving meanwhile hardly notices.
constexpr std::size_t kBatch = 256;
// A search that reads at least this many candidates' names is kept for the next ones
// asking the same; at most kKeptSearches are kept, and all let go when that many are.
constexpr std::size_t kWorthKeeping = 2000;
constexpr std::size_t kKeptSearches = 1024;
constexpr std::size_t kKeptSlots = 1000;  // of one kept search
// Every match of a kept search is kept too, for the searches after a batch that changed
// prices but no names; at most this many slots in all.
constexpr std::size_t kKeptMatches = std::size_t(1) << 22;

// The file the index is kept in starts with these bytes and its format, which moves
// whenever what the index keeps of an offer, how it cuts names into pieces or how it
// works out a product or a history low changes: a file of another format is not read.
constexpr char kFileMagic[8] = {'h', 'h', 'b', 'j', 'i', 'd', 'x', '\n'};
constexpr std::uint32_t kFileFormat = 2;
constexpr std::uint64_t kFilePage = 4096;
// Names whose pieces are looked up in the lists of a file read back, as a check that
// it was cut the way this program cuts.
constexpr std::size_t kNamesChecked = 64;

// Length of the UTF-8 sequence that starts with byte b; a stray byte counts as one.
std::size_t sequence_length(unsigned char b)
{
    if (b >= 0xF0)
        return 4;
    if (b >= 0xE0)
        return 3;
    if (b >= 0xC0)
        return 2;
    return 1;
}

// The characters of a text as 21-bit numbers, Latin letters lower-cased. Pieces are
// keyed by these numbers, so no character may be 0: a NUL, and bytes that are no
// character, get numbers of their own beyond Unicode.
void characters_into(std::string_view text, std::vector<std::uint32_t>& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t n = std::min(sequence_length(b), text.size() - i);
        std::uint32_t c = 0;
        if (n == 1) {
            c = b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b;
            if (c == 0 || c >= 0x80)
                c = 0x1FFE00 + b;
        } else {
            // Any sequence is one character; the same bytes give the same number.
            c = b & (0x7F >> n);
            for (std::size_t k = 1; k < n; ++k)
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            c &= 0x1FFFFF;
            if (c == 0)
                c = 0x1FFFFF;
        }
        out.push_back(c);
        i += n;
    }
}

std::vector<std::uint32_t> characters(std::string_view text)
{
    std::vector<std::uint32_t> out;
    characters_into(text, out);
    return out;
}

// One to three characters starting at `first`, as one number.
std::uint64_t piece_key(const std::vector<std::uint32_t>& chars, std::size_t first, std::size_t length)
{
    std::uint64_t key = 0;
    for (std::size_t k = 0; k < length; ++k)
        key = (key << 21) | chars[first + k];
    return key;
}

// Every piece of one, two and three characters of a text; a piece the text holds twice
// comes twice.
// Into buffers kept between names, as the whole catalogue's names pass at start.
void pieces_into(std::string_view text, std::vector<std::uint32_t>& chars, std::vector<std::uint64_t>& keys)
{
    characters_into(text, chars);
    keys.clear();
    for (std::size_t i = 0; i < chars.size(); ++i)
        for (std::size_t length = 1; length <= 3 && i + length <= chars.size(); ++length)
            keys.push_back(piece_key(chars, i, length));
}

std::vector<std::uint64_t> pieces_of(std::string_view text)
{
    std::vector<std::uint32_t> chars;
    std::vector<std::uint64_t> keys;
    pieces_into(text, chars, keys);
    return keys;
}

// The first slot in [at, end) not below `slot`, found by steps doubling from `at`: the
// slots asked for ascend, so the next is mostly near the last, and a bisection of the
// whole rest would touch memory all over a long list each time.
const std::uint32_t* first_not_below(const std::uint32_t* at, const std::uint32_t* end, std::uint32_t slot)
{
    std::size_t step = 1;
    const std::uint32_t* from = at;
    while (at < end && *at < slot) {
        from = at + 1;
        if (std::size_t(end - at) <= step) {
            at = end;
            break;
        }
        at += step;
        step *= 2;
    }
    return std::lower_bound(from, at, slot);
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Whether `name` holds `word`, which is lower-cased already, Latin letters in any case;
// `folds`: the word has Latin letters.
bool holds(std::string_view name, std::string_view word, bool folds)
{
    if (word.size() > name.size())
        return false;
    if (!folds)
        return memmem(name.data(), name.size(), word.data(), word.size()) != nullptr;
    for (std::size_t i = 0; i + word.size() <= name.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && lower(name[i + k]) == word[k])
            ++k;
        if (k == word.size())
            return true;
    }
    return false;
}

// What makes two offers one product, hashed: "gtin " and the GTIN when it has one, else
// "mpn ", the brand, a tab and the MPN, both lower-cased; 0 when the offer says too
// little. Hashed as it is read, without making the key: a start hashes a million.
std::uint64_t product_hash(const OfferRow& offer)
{
    const bool by_gtin = !offer.gtin.empty();
    if (!by_gtin && (offer.brand.empty() || offer.mpn.empty()))
        return 0;
    // FNV-1a; the top bit set so no key hashes to "none".
    std::uint64_t h = 1469598103934665603ull;
    const auto add = [&h](std::string_view text, bool lowered) {
        for (const char c : text)
            h = (h ^ static_cast<unsigned char>(lowered ? lower(c) : c)) * 1099511628211ull;
    };
    if (by_gtin) {
        add("gtin ", false);
        add(offer.gtin, false);
    } else {
        add("mpn ", false);
        add(offer.brand, true);
        add("\t", false);
        add(offer.mpn, true);
    }
    return h | (std::uint64_t(1) << 63);
}

} // namespace

class OfferIndex::FileOut {
public:
    explicit FileOut(const std::filesystem::path& path) : path_(path.string()), file_(std::fopen(path_.c_str(), "wb"))
    {
        if (!file_)
            fail();
    }
    void bytes(const void* data, std::size_t size)
    {
        if (size > 0 && std::fwrite(data, 1, size, file_.get()) != size)
            fail();
    }
    template <typename T>
    void value(const T& v)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof v);
    }
    template <typename T>
    void values(const std::vector<T>& v)
    {
        value<std::uint64_t>(v.size());
        bytes(v.data(), v.size() * sizeof(T));
    }
    // Zeros up to the next multiple of `page`.
    void pad_to(std::uint64_t page)
    {
        const long at = std::ftell(file_.get());
        if (at < 0)
            fail();
        const std::string zeros(std::size_t((page - std::uint64_t(at) % page) % page), '\0');
        bytes(zeros.data(), zeros.size());
    }
    void flush()
    {
        if (std::fflush(file_.get()) != 0)
            fail();
    }
    // On the disk before it is renamed into place, so a file found there is whole.
    void finish()
    {
        if (std::fflush(file_.get()) != 0 || fdatasync(fileno(file_.get())) != 0 || std::fclose(file_.release()) != 0)
            fail();
    }

private:
    [[noreturn]] void fail() const
    {
        throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
    }
    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::string path_;
    std::unique_ptr<std::FILE, Close> file_;
};

// Any shortfall or size beyond the file throws: a damaged file is read from the store.
class OfferIndex::FileIn {
public:
    explicit FileIn(const std::filesystem::path& path)
        : file_(std::fopen(path.c_str(), "rb")), size_(std::filesystem::file_size(path)), left_(size_)
    {
        if (!file_)
            throw std::runtime_error("cannot read " + path.string());
    }
    void bytes(void* data, std::size_t size)
    {
        if (size > left_ || (size > 0 && std::fread(data, 1, size, file_.get()) != size))
            throw std::runtime_error("the search index's file is cut short");
        left_ -= size;
    }
    template <typename T>
    T value()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T v;
        bytes(&v, sizeof v);
        return v;
    }
    template <typename T>
    std::vector<T> values()
    {
        const auto n = value<std::uint64_t>();
        if (n > left_ / sizeof(T))
            throw std::runtime_error("the search index's file is cut short");
        std::vector<T> v(n);
        bytes(v.data(), n * sizeof(T));
        return v;
    }
    std::uint64_t left() const { return left_; }
    std::uint64_t offset() const { return size_ - left_; }
    int fd() const { return fileno(file_.get()); }
    void skip(std::uint64_t size)
    {
        if (size > left_ || std::fseek(file_.get(), long(size), SEEK_CUR) != 0)
            throw std::runtime_error("the search index's file is cut short");
        left_ -= size;
    }
    void pad_to(std::uint64_t page) { skip((page - offset() % page) % page); }

private:
    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Close> file_;
    std::uint64_t size_ = 0;
    std::uint64_t left_ = 0;
};

void OfferIndex::TextArena::clear()
{
    for (auto& chunk : chunks_)
        chunk.reset();
    size_ = 0;
}

void OfferIndex::TextArena::save(FileOut& out) const
{
    constexpr std::size_t chunk_size = std::size_t(1) << kChunkBits;
    out.value<std::uint64_t>(size_);
    for (std::size_t at = 0; at < size_; at += chunk_size)
        out.bytes(chunks_[at >> kChunkBits].get(), std::min(chunk_size, size_ - at));
}

void OfferIndex::TextArena::restore(FileIn& in)
{
    constexpr std::size_t chunk_size = std::size_t(1) << kChunkBits;
    const auto size = in.value<std::uint64_t>();
    if (size > in.left() || size > chunks_.size() * chunk_size)
        throw std::runtime_error("the search index's file is cut short");
    for (std::size_t at = 0; at < size; at += chunk_size) {
        auto& chunk = chunks_[at >> kChunkBits];
        chunk.make();
        in.bytes(chunk.get(), std::min<std::size_t>(chunk_size, size - at));
    }
    size_ = size;
}

template <typename T>
void OfferIndex::ChunkedArray<T>::save(FileOut& out, Slot count) const
{
    static_assert(std::is_trivially_copyable_v<T>);
    constexpr std::size_t chunk_size = std::size_t(1) << kChunkBits;
    for (std::size_t at = 0; at < count; at += chunk_size)
        out.bytes(chunks_[at >> kChunkBits].get(), std::min<std::size_t>(chunk_size, count - at) * sizeof(T));
}

template <typename T>
void OfferIndex::ChunkedArray<T>::restore(FileIn& in, Slot count)
{
    constexpr std::size_t chunk_size = std::size_t(1) << kChunkBits;
    if (std::uint64_t(count) * sizeof(T) > in.left())
        throw std::runtime_error("the search index's file is cut short");
    for (std::size_t at = 0; at < count; at += chunk_size) {
        reserve_next(Slot(at));
        in.bytes(chunks_[at >> kChunkBits].get(), std::min<std::size_t>(chunk_size, count - at) * sizeof(T));
    }
}

OfferIndex::TextRef OfferIndex::TextArena::add(std::string_view text)
{
    constexpr std::size_t chunk_size = std::size_t(1) << kChunkBits;
    // A varint length, then the bytes; a text never spans two chunks.
    text = text.substr(0, chunk_size - 8);
    unsigned char prefix[5];
    std::size_t prefix_size = 0;
    for (std::size_t n = text.size();; n >>= 7) {
        prefix[prefix_size++] = static_cast<unsigned char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
        if (n < 0x80)
            break;
    }
    const std::size_t need = prefix_size + text.size();
    if ((size_ & (chunk_size - 1)) + need > chunk_size)
        size_ = (size_ | (chunk_size - 1)) + 1;
    const std::size_t chunk = size_ >> kChunkBits;
    if (chunk >= chunks_.size())
        throw std::length_error("the search index holds 4 GiB of names");
    chunks_[chunk].make();
    char* at = chunks_[chunk].get() + (size_ & (chunk_size - 1));
    std::memcpy(at, prefix, prefix_size);
    std::memcpy(at + prefix_size, text.data(), text.size());
    const auto ref = TextRef(size_);
    size_ += need;
    return ref;
}

std::string_view OfferIndex::TextArena::get(TextRef ref) const
{
    const char* at = chunks_[ref >> kChunkBits].get() + (ref & ((TextRef(1) << kChunkBits) - 1));
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(*at++);
        n |= std::size_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    return {at, n};
}

std::size_t OfferIndex::PieceLists::bucket(std::uint64_t key) const
{
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
}

const OfferIndex::SlotList* OfferIndex::PieceLists::find(std::uint64_t key) const
{
    if (keys_.empty())
        return nullptr;
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t b = bucket(key);; b = (b + 1) & mask) {
        if (keys_[b] == key)
            return &lists_[where_[b]];
        if (keys_[b] == 0)
            return nullptr;
    }
}

std::uint32_t OfferIndex::PieceLists::number(std::uint64_t key) const
{
    const std::size_t mask = keys_.size() - 1;
    std::size_t b = bucket(key);
    while (keys_[b] != key)
        b = (b + 1) & mask;
    return where_[b];
}

OfferIndex::SlotList& OfferIndex::PieceLists::operator[](std::uint64_t key)
{
    return lists_[index(key)];
}

std::uint32_t OfferIndex::PieceLists::index(std::uint64_t key)
{
    // At most half full, so probes stay short.
    if ((lists_.size() + 1) * 2 > keys_.size())
        grow();
    const std::size_t mask = keys_.size() - 1;
    std::size_t b = bucket(key);
    for (; keys_[b] != 0; b = (b + 1) & mask)
        if (keys_[b] == key)
            return where_[b];
    keys_[b] = key;
    where_[b] = std::uint32_t(lists_.size());
    lists_.emplace_back();
    return where_[b];
}

void* OfferIndex::map_zeroed(std::size_t bytes)
{
    // Huge pages only come on 2 MiB boundaries: a larger chunk is taken at one, by
    // asking for more and giving the ends back.
    constexpr std::size_t huge = std::size_t(2) << 20;
    if (bytes < huge) {
        void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED)
            throw std::bad_alloc();
        return at;
    }
    void* wide = mmap(nullptr, bytes + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (wide == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(wide);
    const std::uintptr_t aligned = (start + huge - 1) & ~(huge - 1);
    if (aligned > start)
        munmap(wide, aligned - start);
    if (const std::size_t tail = start + huge - aligned; tail > 0)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    void* at = reinterpret_cast<void*>(aligned);
    // Only advice: without huge pages the chunk works the same, faulting more often.
    madvise(at, bytes, MADV_HUGEPAGE);
    return at;
}

void OfferIndex::unmap(void* at, std::size_t bytes)
{
    munmap(at, bytes);
}

OfferIndex::Slab::Slab(std::size_t slots) : bytes_(std::max<std::size_t>(slots, 1) * sizeof(Slot))
{
    void* at = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        throw std::bad_alloc();
    // Only advice: without huge pages the slab works the same, faulting more often.
    madvise(at, bytes_, MADV_HUGEPAGE);
    data_ = static_cast<Slot*>(at);
}

OfferIndex::Slab::Slab(int fd, std::uint64_t offset, std::size_t slots) : bytes_(slots * sizeof(Slot))
{
    if (bytes_ == 0)
        return;
    void* at = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, off_t(offset));
    if (at == MAP_FAILED)
        throw std::runtime_error(std::string("cannot map the search index's file: ") + std::strerror(errno));
    data_ = static_cast<Slot*>(at);
}

OfferIndex::Slab::~Slab()
{
    if (data_)
        munmap(data_, bytes_);
}

OfferIndex::Slab::Slab(Slab&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0))
{
}

OfferIndex::Slab& OfferIndex::Slab::operator=(Slab&& other) noexcept
{
    if (this != &other) {
        if (data_)
            munmap(data_, bytes_);
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void OfferIndex::SlotList::lend(Slot* room, std::uint32_t capacity)
{
    own_.reset();
    data_ = room;
    size_ = 0;
    capacity_ = capacity;
}

void OfferIndex::SlotList::grow()
{
    const std::uint32_t capacity = std::max<std::uint32_t>(4, capacity_ + capacity_ / 2);
    auto room = std::make_unique_for_overwrite<Slot[]>(capacity);
    if (size_ > 0)
        std::memcpy(room.get(), data_, size_ * sizeof(Slot));
    own_ = std::move(room);
    data_ = own_.get();
    capacity_ = capacity;
}

void OfferIndex::SlotList::push_back(Slot slot)
{
    if (size_ == capacity_)
        grow();
    data_[size_++] = slot;
}

void OfferIndex::SlotList::insert(const Slot* at, Slot slot)
{
    const std::size_t offset = std::size_t(at - data_);
    if (size_ == capacity_)
        grow();
    std::memmove(data_ + offset + 1, data_ + offset, (size_ - offset) * sizeof(Slot));
    data_[offset] = slot;
    ++size_;
}

void OfferIndex::PieceLists::fill_all()
{
    for (auto& list : lists_)
        list.fill();
}

void OfferIndex::PieceLists::lend(const std::vector<std::uint32_t>& sizes)
{
    std::size_t total = 0;
    for (const std::uint32_t size : sizes)
        total += size;
    lend(sizes, Slab(total));
}

void OfferIndex::PieceLists::lend(const std::vector<std::uint32_t>& sizes, Slab slab)
{
    slab_ = std::move(slab);
    Slot* room = slab_.data();
    for (std::size_t list = 0; list < sizes.size() && list < lists_.size(); ++list) {
        lists_[list].lend(room, sizes[list]);
        room += sizes[list];
    }
}

void OfferIndex::PieceLists::save(FileOut& out) const
{
    out.value<std::int32_t>(bits_);
    out.values(keys_);
    out.values(where_);
    std::vector<std::uint32_t> sizes;
    sizes.reserve(lists_.size());
    for (const auto& list : lists_)
        sizes.push_back(std::uint32_t(list.size()));
    out.values(sizes);
    // The slots from a page's start, so the next start maps them instead of copying.
    out.pad_to(kFilePage);
    for (const auto& list : lists_)
        out.bytes(list.begin(), list.size() * sizeof(Slot));
}

void OfferIndex::PieceLists::restore(FileIn& in)
{
    bits_ = in.value<std::int32_t>();
    keys_ = in.values<std::uint64_t>();
    where_ = in.values<std::uint32_t>();
    const auto sizes = in.values<std::uint32_t>();
    const bool shaped = keys_.empty() ? bits_ == 0 : bits_ > 0 && bits_ < 40 && keys_.size() == std::size_t(1) << bits_;
    if (!shaped || where_.size() != keys_.size() || sizes.size() * 2 > keys_.size())
        throw std::runtime_error("the search index's file is damaged");
    for (std::size_t b = 0; b < keys_.size(); ++b)
        if (keys_[b] != 0 && where_[b] >= sizes.size())
            throw std::runtime_error("the search index's file is damaged");
    std::uint64_t total = 0;
    for (const std::uint32_t size : sizes)
        total += size;
    if (total > in.left() / sizeof(Slot))
        throw std::runtime_error("the search index's file is cut short");
    lists_.clear();
    lists_.resize(sizes.size());
    // Lent in list order, as they were written: the slab is the file's stretch of them.
    in.pad_to(kFilePage);
    const std::uint64_t offset = in.offset();
    in.skip(total * sizeof(Slot));
    lend(sizes, Slab(in.fd(), offset, total));
    for (auto& list : lists_)
        list.fill();
}

bool OfferIndex::PieceLists::all_below(Slot count) const
{
    // By each list's last, the highest of its ascending slots: reading every slot would
    // fault in the whole mapped file at start instead of the lists searched as asked.
    return std::all_of(lists_.begin(), lists_.end(), [count](const SlotList& list) { return list.empty() || list.back() < count; });
}

void OfferIndex::PieceLists::grow()
{
    bits_ = keys_.empty() ? 10 : bits_ + 1;
    std::vector<std::uint64_t> keys(std::size_t(1) << bits_, 0);
    std::vector<std::uint32_t> where(keys.size(), 0);
    const std::size_t mask = keys.size() - 1;
    for (std::size_t old = 0; old < keys_.size(); ++old) {
        if (keys_[old] == 0)
            continue;
        std::size_t b = bucket(keys_[old]);
        while (keys[b] != 0)
            b = (b + 1) & mask;
        keys[b] = keys_[old];
        where[b] = where_[old];
    }
    keys_.swap(keys);
    where_.swap(where);
}


struct OfferIndex::Prepared {
    Entry entry;
    Slot slot = 0;  // count_ or beyond: a new offer
    bool added = false;
    std::vector<std::uint64_t> pieces;  // to list it under
};

OfferIndex::OfferIndex(Store& store) : store_(store) {}

OfferIndex::~OfferIndex() = default;

std::shared_lock<std::shared_mutex> OfferIndex::read_lock() const
{
    // Past the gate first: while an applier waits there, new searches queue behind it
    // instead of keeping the index shared for ever.
    { std::lock_guard gate(gate_); }
    return std::shared_lock(mutex_);
}

std::unique_lock<std::shared_mutex> OfferIndex::write_lock()
{
    std::lock_guard gate(gate_);
    return std::unique_lock(mutex_);
}

std::int64_t OfferIndex::offer_count() const
{
    const auto lock = read_lock();
    return count_;
}

void OfferIndex::load()
{
    {
        std::lock_guard updating(update_mutex_);
        if (version_.load() < 0) {
            const auto lock = write_lock();
            loaded_from_file_ = restore();
        }
    }
    catch_up(std::numeric_limits<std::int64_t>::max(), true);
}

bool OfferIndex::save()
{
    if (file_.empty())
        return false;
    std::lock_guard saving(save_mutex_);
    std::unique_lock updating(update_mutex_);
    const std::int64_t version = version_.load();
    if (version < 0 || version == saved_version_)
        return false;
    // Processes serving one PostgreSQL database from one data folder keep one file:
    // each writes its own and renames it into place.
    auto partial = file_;
    partial += ".new." + std::to_string(getpid());
    if (file_.has_parent_path())
        std::filesystem::create_directories(file_.parent_path());
    try {
        FileOut out(partial);
        out.bytes(kFileMagic, sizeof kFileMagic);
        out.value(kFileFormat);
        out.value(std::uint32_t(sizeof(Entry)));
        out.value(version);
        out.value(count_);
        out.value(std::uint8_t(ordered_ ? 1 : 0));
        entries_.save(out, count_);
        texts_.save(out);
        std::vector<TextRef> interned;
        interned.reserve(interned_.size());
        for (const auto& [text, ref] : interned_)
            interned.push_back(ref);
        out.values(interned);
        for (const auto& shard : shards_)
            shard.save(out);
        out.flush();
        // Handed to the system: changes may go on while it reaches the disk.
        updating.unlock();
        out.finish();
        std::filesystem::rename(partial, file_);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
    saved_version_ = version;
    return true;
}

void OfferIndex::clear()
{
    texts_.clear();
    entries_.clear();
    prices_.clear();
    renamed_.clear();
    for (auto& shard : shards_)
        shard = PieceLists();
    product_merchants_ = ProductMerchants();
    interned_.clear();
    count_ = 0;
    ordered_ = true;
}

namespace {

// A thread joined however its scope is left.
struct Joined {
    std::thread thread;
    ~Joined()
    {
        if (thread.joinable())
            thread.join();
    }
};

} // namespace

bool OfferIndex::restore()
{
    static_assert(std::is_trivially_copyable_v<Entry>);
    std::error_code missing;
    if (file_.empty() || !std::filesystem::is_regular_file(file_, missing))
        return false;
    std::int64_t version = -1;
    UnchangedOffers unchanged;
    std::exception_ptr asking_failed;
    try {
        Joined asking, tallying;
        FileIn in(file_);
        char magic[sizeof kFileMagic];
        in.bytes(magic, sizeof magic);
        if (std::memcmp(magic, kFileMagic, sizeof magic) != 0 || in.value<std::uint32_t>() != kFileFormat ||
            in.value<std::uint32_t>() != sizeof(Entry))
            return false;
        version = in.value<std::int64_t>();
        // A store behind the file is another catalogue (or one put back from a copy).
        if (version < 0 || version > store_.catalogue_version())
            return false;
        // What the store holds is asked on another thread while the file is read.
        asking.thread = std::thread([&] {
            try {
                unchanged = store_.unchanged_offers(version);
            } catch (...) {
                asking_failed = std::current_exception();
            }
        });
        count_ = in.value<Slot>();
        ordered_ = in.value<std::uint8_t>() != 0;
        entries_.restore(in, count_);
        // What is worked out from the entries alone, while the rest is read.
        tallying.thread = std::thread([this] {
            for (Slot slot = 0; slot < count_; ++slot) {
                const Entry& e = entries_[slot];
                prices_.reserve_next(slot);
                renamed_.reserve_next(slot);
                prices_[slot] = e.withdrawn ? -1 : e.price_cents;
                renamed_[slot] = e.renamed;
                if (!e.withdrawn)
                    product_merchants_.add(e.product, e.merchant);
            }
        });
        texts_.restore(in);
        const auto interned = in.values<TextRef>();
        for (auto& shard : shards_)
            shard.restore(in);
        if (in.left() != 0)
            throw std::runtime_error("the search index's file is damaged");
        asking.thread.join();
        tallying.thread.join();
        if (asking_failed)
            std::rethrow_exception(asking_failed);

        // Every text where the file says, every slot an offer, and the offers not
        // changed since the file's version exactly those the store holds as they are.
        const auto within = [this](TextRef ref) { return ref < texts_.bytes(); };
        std::int64_t count = 0, sum = 0;
        for (Slot slot = 0; slot < count_; ++slot) {
            const Entry& e = entries_[slot];
            if (!within(e.name) || !within(e.product_code) || !within(e.merchant) || !within(e.cxsj) ||
                !within(e.hdxx) || !within(e.availability))
                throw std::runtime_error("the search index's file is damaged");
            if (ordered_ && slot > 0 && entries_[slot - 1].offer_number >= e.offer_number)
                throw std::runtime_error("the search index's file is damaged");
            if (!std::binary_search(unchanged.changed.begin(), unchanged.changed.end(), e.offer_number)) {
                ++count;
                sum += unchanged_offer_term(e.offer_number, e.price_cents, e.withdrawn);
            }
        }
        for (const TextRef ref : interned)
            if (!within(ref))
                throw std::runtime_error("the search index's file is damaged");
        for (const auto& shard : shards_)
            if (!shard.all_below(count_))
                throw std::runtime_error("the search index's file is damaged");
        if (count != unchanged.count || sum != unchanged.sum) {
            clear();
            return false;
        }
        std::vector<std::uint32_t> chars;
        std::vector<std::uint64_t> keys;
        for (std::size_t k = 0; k < kNamesChecked && count_ > 0; ++k) {
            const Slot slot = Slot(std::uint64_t(count_ - 1) * k / (kNamesChecked - 1));
            pieces_into(texts_.get(entries_[slot].name), chars, keys);
            for (const std::uint64_t key : keys) {
                const SlotList* list = lists_of(key).find(key);
                if (!list || !std::binary_search(list->begin(), list->end(), slot)) {
                    clear();
                    return false;
                }
            }
        }
        for (const TextRef ref : interned)
            interned_.emplace(std::string(texts_.get(ref)), ref);
    } catch (const std::exception&) {
        clear();
        return false;
    }
    ++generation_;
    ++names_generation_;
    saved_version_ = version;
    version_.store(version);
    return true;
}

OfferIndex::TextRef OfferIndex::intern(std::string_view text)
{
    const auto it = interned_.find(text);
    if (it != interned_.end())
        return it->second;
    const TextRef ref = texts_.add(text);
    interned_.emplace(text, ref);
    return ref;
}

OfferIndex::Slot OfferIndex::slot_of(std::int64_t offer_number) const
{
    Slot lo = 0, hi = count_;
    while (lo < hi) {
        const Slot mid = lo + (hi - lo) / 2;
        if (entries_[mid].offer_number < offer_number)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < count_ && entries_[lo].offer_number == offer_number)
        return lo;
    if (!ordered_)
        for (Slot s = 0; s < count_; ++s)
            if (entries_[s].offer_number == offer_number)
                return s;
    return count_;
}

OfferIndex::Prepared OfferIndex::prepare(const OfferRow& offer, const std::vector<PricePoint>& history, bool with_pieces)
{
    Prepared p;
    timed_.clear();
    for (const auto& point : history)
        timed_.push_back({point.at_s, point.price_cents});
    Entry& e = p.entry;
    e.offer_number = offer.offer_number;
    e.price_cents = offer.price_cents;
    e.popularity = offer.popularity;
    e.low_from_s = history_low_from(timed_, offer.price_cents);
    e.product = product_hash(offer);
    e.merchant = intern(offer.merchant);
    e.cxsj = intern(offer.cxsj);
    e.hdxx = intern(offer.hdxx);
    e.availability = intern(offer.availability);
    e.withdrawn = offer.withdrawn;
    // Offers mostly come in number order, and one numbered after the last is new.
    const bool after_last = count_ == 0 || (ordered_ && entries_[count_ - 1].offer_number < offer.offer_number);
    p.slot = after_last ? count_ : slot_of(offer.offer_number);
    p.added = p.slot == count_;
    if (p.added) {
        e.name = texts_.add(offer.name);
        e.product_code = texts_.add(offer.product_code);
        if (with_pieces)
            p.pieces = pieces_of(offer.name);
        return p;
    }
    // Only this thread changes entries, so the one held is read without the lock.
    const Entry& held = entries_[p.slot];
    e.product_code = texts_.get(held.product_code) == offer.product_code ? held.product_code : texts_.add(offer.product_code);
    e.renamed = held.renamed;
    if (texts_.get(held.name) == offer.name) {
        e.name = held.name;
    } else {
        e.name = texts_.add(offer.name);
        e.renamed = true;
        p.pieces = pieces_of(offer.name);
    }
    return p;
}

void OfferIndex::apply(std::vector<Prepared>& batch)
{
    if (batch.empty())
        return;
    Slot next = count_;
    for (const auto& p : batch) {
        if (p.added) {
            entries_.reserve_next(next);
            prices_.reserve_next(next);
            renamed_.reserve_next(next++);
        }
    }
    const auto lock = write_lock();
    // What a search found by names may change only when an offer comes, is renamed,
    // or is offered again.
    if (std::any_of(batch.begin(), batch.end(), [this](const Prepared& p) {
            return p.added || !p.pieces.empty() || (entries_[p.slot].withdrawn && !p.entry.withdrawn);
        }))
        ++names_generation_;
    for (auto& p : batch) {
        if (p.added) {
            const Slot slot = count_;
            if (slot > 0 && entries_[slot - 1].offer_number >= p.entry.offer_number)
                ordered_ = false;
            entries_[slot] = p.entry;
            prices_[slot] = p.entry.withdrawn ? -1 : p.entry.price_cents;
            renamed_[slot] = 0;
            if (!p.entry.withdrawn)
                product_merchants_.add(p.entry.product, p.entry.merchant);
            ++count_;
            for (const std::uint64_t key : p.pieces) {
                auto& list = lists_of(key)[key];
                if (list.empty() || list.back() != slot)
                    list.push_back(slot);
            }
            continue;
        }
        if (!entries_[p.slot].withdrawn)
            product_merchants_.remove(entries_[p.slot].product, entries_[p.slot].merchant);
        if (!p.entry.withdrawn)
            product_merchants_.add(p.entry.product, p.entry.merchant);
        entries_[p.slot] = p.entry;
        prices_[p.slot] = p.entry.withdrawn ? -1 : p.entry.price_cents;
        renamed_[p.slot] = p.entry.renamed;
        for (const std::uint64_t key : p.pieces) {
            auto& list = lists_of(key)[key];
            const auto at = std::lower_bound(list.begin(), list.end(), p.slot);
            if (at == list.end() || *at != p.slot)
                list.insert(at, p.slot);
        }
    }
}

void OfferIndex::catch_up(std::int64_t version, bool wait)
{
    if (version_.load() >= 0 && version_.load() >= version)
        return;
    std::unique_lock updating(update_mutex_, std::defer_lock);
    if (wait)
        updating.lock();
    else if (!updating.try_lock())
        return;  // another search is applying the changes; answer from what it has so far
    const std::int64_t since = version_.load();
    if (since >= 0 && since >= version)
        return;
    if (since < 0) {
        version_.store(load_whole());
        return;
    }
    std::vector<Prepared> batch;
    batch.reserve(kBatch);
    bool applied = false;
    const auto apply_batch = [&] {
        applied = applied || !batch.empty();
        apply(batch);
        batch.clear();
    };
    const std::int64_t reached = store_.changed_offer_rows(since, [&](const OfferRow& offer, const std::vector<PricePoint>& history) {
        batch.push_back(prepare(offer, history));
        if (batch.size() == kBatch)
            apply_batch();
    });
    apply_batch();
    // Pages and searches kept while the batches went in stay valid until the last is in:
    // a search meanwhile may answer from before the changes or from part of them, so
    // moving on with every batch would only make every page be written again a few
    // hundred times in one import, each time from a state soon gone.
    if (applied)
        ++generation_;
    version_.store(reached);
}

namespace {

// A list's last slot before any is counted in it.
constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();

// Calls take(key) for every piece of one, two and three characters of the characters
// whose key falls to `shard`.
template <typename Take>
void each_piece(const std::vector<std::uint32_t>& chars, Take&& take)
{
    const std::size_t n = chars.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t key = 0;
        for (std::size_t length = 1; length <= 3 && i + length <= n; ++length) {
            key = (key << 21) | chars[i + length - 1];
            take(key);
        }
    }
}

} // namespace

std::int64_t OfferIndex::load_whole()
{
    // Nothing is searched before the first load ends, so it holds the index throughout.
    const auto lock = write_lock();
    ++generation_;
    ++names_generation_;
    // Reading the store takes one thread; the names read so far are cut into pieces
    // and counted on a second one meanwhile, so a loaded machine gives the start two
    // shares of its processors instead of one for most of it.
    std::array<PieceCounts, kShards> counts;
    std::mutex reading;
    std::condition_variable more;
    Slot published = 0;
    bool read_all = false;
    std::exception_ptr counting_failed;
    std::thread counting([&] {
        try {
            for (Slot counted = 0;;) {
                Slot until = 0;
                bool last = false;
                {
                    std::unique_lock hold(reading);
                    more.wait(hold, [&] { return published > counted || read_all; });
                    until = published;
                    last = read_all;
                }
                count_pieces(counted, until, counts);
                counted = until;
                if (last)
                    break;
            }
        } catch (...) {
            counting_failed = std::current_exception();
        }
    });
    const auto publish = [&](bool all) {
        {
            std::lock_guard hold(reading);
            published = count_;
            read_all = all;
        }
        more.notify_one();
    };
    std::int64_t reached = 0;
    try {
        reached = store_.changed_offer_rows(-1, [&](const OfferRow& offer, const std::vector<PricePoint>& history) {
            Prepared p = prepare(offer, history, false);
            entries_.reserve_next(count_);
            prices_.reserve_next(count_);
            renamed_.reserve_next(count_);
            if (count_ > 0 && entries_[count_ - 1].offer_number >= p.entry.offer_number)
                ordered_ = false;
            entries_[count_] = p.entry;
            prices_[count_] = p.entry.withdrawn ? -1 : p.entry.price_cents;
            renamed_[count_] = 0;
            ++count_;
            if (count_ % 4096 == 0)
                publish(false);
        });
    } catch (...) {
        publish(true);
        counting.join();
        throw;
    }
    publish(true);
    counting.join();
    if (counting_failed)
        std::rethrow_exception(counting_failed);

    // Four fillers: each table's lists are filled from both ends at once, the first
    // half of the names forward from each list's start and the second half backward
    // from its end, so the two meet where the counts say without counting the halves.
    for (std::size_t shard = 0; shard < kShards; ++shard) {
        shards_[shard].lend(counts[shard].sizes);
        std::vector<Slot>().swap(counts[shard].last);
    }
    const Slot half = count_ / 2;
    std::array<std::exception_ptr, kShards * 2> failed;
    {
        std::vector<Joined> fillers(kShards * 2 - 1);
        for (std::size_t k = 1; k < kShards * 2; ++k)
            fillers[k - 1].thread = std::thread([&, k] {
                try {
                    fill_shard(k / 2, counts[k / 2].sizes, k % 2 == 0 ? 0 : half, k % 2 == 0 ? half : count_, k % 2 != 0);
                } catch (...) {
                    failed[k] = std::current_exception();
                }
            });
        try {
            fill_shard(0, counts[0].sizes, 0, half, false);
        } catch (...) {
            failed[0] = std::current_exception();
        }
    }
    for (const auto& f : failed)
        if (f)
            std::rethrow_exception(f);
    for (auto& shard : shards_)
        shard.fill_all();
    malloc_trim(0);
    return reached;
}

void OfferIndex::count_pieces(Slot from, Slot to, std::array<PieceCounts, kShards>& counts)
{
    // A list takes a slot once however often the name holds its piece.
    std::vector<std::uint32_t> chars;
    for (Slot slot = from; slot < to; ++slot) {
        const Entry& e = entries_[slot];
        if (!e.withdrawn)
            product_merchants_.add(e.product, e.merchant);
        characters_into(texts_.get(e.name), chars);
        each_piece(chars, [&](std::uint64_t key) {
            const std::size_t shard = shard_of(key);
            PieceCounts& c = counts[shard];
            const std::uint32_t list = shards_[shard].index(key);
            if (list >= c.sizes.size()) {
                c.sizes.resize(list + 1, 0);
                c.last.resize(list + 1, kNoSlot);
            }
            if (c.last[list] != slot) {
                c.last[list] = slot;
                ++c.sizes[list];
            }
        });
    }
}

void OfferIndex::fill_shard(std::size_t shard, const std::vector<std::uint32_t>& sizes, Slot from, Slot to, bool backward)
{
    // Each list fills its stretch of one slab, sized as counted, so none grows by
    // copying itself and each takes exactly the room it needs. Where each list's part
    // ends and the last slot it took are kept side by side apart from the slab: the slab
    // is hundreds of megabytes written at random, and reading a list's last slot back
    // from it would stall on memory at every piece.
    PieceLists& lists = shards_[shard];
    const std::size_t n = sizes.size();
    struct Tail {
        Slot* end;
        Slot last;
    };
    std::vector<Tail> tails(n);
    for (std::uint32_t list = 0; list < n; ++list)
        tails[list] = {lists.at(list).room() + (backward ? sizes[list] : 0), kNoSlot};
    std::vector<std::uint32_t> chars;
    const auto fill = [&](Slot slot) {
        characters_into(texts_.get(entries_[slot].name), chars);
        each_piece(chars, [&](std::uint64_t key) {
            if (shard_of(key) != shard)
                return;
            Tail& tail = tails[lists.number(key)];
            if (tail.last != slot) {
                tail.last = slot;
                if (backward)
                    *--tail.end = slot;
                else
                    *tail.end++ = slot;
            }
        });
    };
    if (backward)
        for (Slot slot = to; slot-- > from;)
            fill(slot);
    else
        for (Slot slot = from; slot < to; ++slot)
            fill(slot);
}

Offer OfferIndex::offer_at(Slot slot) const
{
    const Entry& e = entries_[slot];
    Offer o;
    o.offer_number = e.offer_number;
    o.product_code = texts_.get(e.product_code);
    o.name = texts_.get(e.name);
    o.merchant = texts_.get(e.merchant);
    o.cxsj = texts_.get(e.cxsj);
    o.hdxx = texts_.get(e.hdxx);
    o.availability = texts_.get(e.availability);
    o.price_cents = e.price_cents;
    o.popularity = e.popularity;
    o.withdrawn = e.withdrawn;
    return o;
}

SearchHit OfferIndex::hit_at(Slot slot, const std::vector<std::int64_t>& favourites, std::int64_t window_start) const
{
    const Entry& e = entries_[slot];
    return {std::make_shared<const Offer>(offer_at(slot)),
            std::binary_search(favourites.begin(), favourites.end(), e.offer_number), window_start >= e.low_from_s,
            product_merchants_.merchants(e.product)};
}

SearchResult OfferIndex::search(const std::string& word, std::size_t limit)
{
    SearchContext nobody;
    nobody.catalogue_version = store_.catalogue_version();
    return search(word, nobody, limit);
}

std::uint64_t OfferIndex::ready(const SearchContext& context)
{
    catch_up(context.catalogue_version, version_.load() < 0);
    return generation_.load();
}

SearchResult OfferIndex::search(const std::string& word, const SearchContext& context, std::size_t limit)
{
    SearchResult result;
    if (word.empty() || limit == 0) {
        result.generation = ready(context);
        return result;
    }
    catch_up(context.catalogue_version, version_.load() < 0);
    const auto chars = characters(word);
    const std::string lowered = ascii_lower(word);
    const bool folds = std::any_of(lowered.begin(), lowered.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    const std::int64_t window_start = store_.clock().now_s() - std::int64_t(kLowWindowDays) * 86400;

    const auto lock = read_lock();
    result.generation = generation_.load();
    const std::string kept_key = std::to_string(limit) + "\n" + lowered;
    std::shared_ptr<const std::vector<Slot>> kept_matches;
    {
        std::lock_guard kept(kept_mutex_);
        const auto it = kept_.find(kept_key);
        if (it != kept_.end() && it->second.generation == generation_) {
            result.total = it->second.total;
            for (const Slot slot : it->second.best)
                result.hits.push_back(hit_at(slot, context.favourites, window_start));
            mark_until(result, it->second.best);
            return result;
        }
        if (it != kept_.end() && it->second.names_generation == names_generation_)
            kept_matches = it->second.matches;
    }

    // The best `limit` so far as a heap whose top is the worst of them. Slots ascend
    // with offer numbers unless one came out of turn.
    const auto cheaper = [this](Slot a, Slot b) {
        const std::int64_t x = prices_[a], y = prices_[b];
        if (x != y)
            return x < y;
        return ordered_ ? a < b : entries_[a].offer_number < entries_[b].offer_number;
    };
    std::vector<Slot> best;
    const auto take = [&](Slot slot) {
        ++result.total;
        if (best.size() < limit) {
            best.push_back(slot);
            if (best.size() == limit)
                std::make_heap(best.begin(), best.end(), cheaper);
        } else if (cheaper(slot, best.front())) {
            std::pop_heap(best.begin(), best.end(), cheaper);
            best.back() = slot;
            std::push_heap(best.begin(), best.end(), cheaper);
        }
    };

    std::vector<Slot> matches;
    if (kept_matches) {
        // No name has changed since these were read: only prices and withdrawals may
        // have, and those are read again.
        for (const Slot slot : *kept_matches)
            if (prices_[slot] >= 0)
                take(slot);
    } else {
        // A word of up to three characters is a piece whose list is its answer; a
        // longer one can only be in names that hold all its three-character pieces.
        const bool whole = chars.size() <= 3;
        std::vector<const SlotList*> lists;
        for (std::size_t i = 0; i + (whole ? chars.size() : 3) <= chars.size(); ++i) {
            const std::uint64_t key = piece_key(chars, i, whole ? chars.size() : 3);
            const auto* list = lists_of(key).find(key);
            if (!list)
                return result;
            lists.push_back(list);
        }
        std::sort(lists.begin(), lists.end(), [](auto* a, auto* b) { return a->size() < b->size(); });
        lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
        // The rarest drives; the next two rarest sift out most of what the name check would.
        const std::size_t sifting = std::min<std::size_t>(lists.size(), 3);
        std::vector<const Slot*> cursors;
        for (std::size_t k = 1; k < sifting; ++k)
            cursors.push_back(lists[k]->begin());
        std::size_t names_read = 0;
        // Withdrawn offers are left out once sifted: the prices lie all over memory, and
        // reading one for every slot of the rarest list cost a cache miss each, where
        // the lists are read in order.
        for (const Slot slot : *lists.front()) {
            bool everywhere = true;
            for (std::size_t k = 1; k < sifting && everywhere; ++k) {
                auto& at = cursors[k - 1];
                at = first_not_below(at, lists[k]->end(), slot);
                everywhere = at != lists[k]->end() && *at == slot;
            }
            if (!everywhere || prices_[slot] < 0)
                continue;
            if (!whole || renamed_[slot]) {
                ++names_read;
                if (!holds(texts_.get(entries_[slot].name), lowered, folds))
                    continue;
            }
            matches.push_back(slot);
            take(slot);
        }
        if (names_read < kWorthKeeping || matches.size() > kKeptMatches)
            matches.clear();
    }
    std::sort(best.begin(), best.end(), cheaper);
    if ((kept_matches || !matches.empty()) && best.size() <= kKeptSlots) {
        std::lock_guard keeping(kept_mutex_);
        if (!kept_matches)
            kept_matches = std::make_shared<const std::vector<Slot>>(std::move(matches));
        if (kept_.size() >= kKeptSearches || kept_match_slots_ + kept_matches->size() > kKeptMatches) {
            kept_.clear();
            kept_match_slots_ = 0;
        }
        auto& kept = kept_[kept_key];
        if (kept.matches != kept_matches) {
            kept_match_slots_ -= kept.matches ? kept.matches->size() : 0;
            kept_match_slots_ += kept_matches->size();
        }
        kept = {generation_.load(), names_generation_.load(), result.total, best, kept_matches};
    }
    result.hits.reserve(best.size());
    for (const Slot slot : best)
        result.hits.push_back(hit_at(slot, context.favourites, window_start));
    mark_until(result, best);
    return result;
}

void OfferIndex::mark_until(SearchResult& result, const std::vector<Slot>& slots) const
{
    constexpr std::int64_t window_s = std::int64_t(kLowWindowDays) * 86400;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::int64_t low_from = entries_[slots[i]].low_from_s;
        // Some offers never come to be marked (no history, a lower price last).
        if (!result.hits[i].at_history_low && low_from < std::numeric_limits<std::int64_t>::max() - window_s)
            result.marks_until_s = std::min(result.marks_until_s, low_from + window_s);
    }
}

std::vector<SearchHit> OfferIndex::with_same_products(const std::vector<SearchHit>& hits, std::size_t limit)
{
    catch_up(store_.catalogue_version(), version_.load() < 0);
    std::vector<SearchHit> all = hits;
    {
        const auto lock = read_lock();
        std::vector<std::uint64_t> products;
        std::vector<std::int64_t> listed;
        for (const auto& hit : hits) {
            listed.push_back(hit.offer->offer_number);
            const Slot slot = slot_of(hit.offer->offer_number);
            if (slot < count_ && entries_[slot].product != 0)
                products.push_back(entries_[slot].product);
        }
        std::sort(products.begin(), products.end());
        std::sort(listed.begin(), listed.end());
        if (!products.empty()) {
            // Pages of this kind are asked for one at a time by people: a pass over the
            // entries costs less memory than a map from product to offers would.
            for (Slot s = 0; s < count_; ++s) {
                const Entry& e = entries_[s];
                if (e.product != 0 && !e.withdrawn && std::binary_search(products.begin(), products.end(), e.product) &&
                    !std::binary_search(listed.begin(), listed.end(), e.offer_number))
                    all.push_back({std::make_shared<const Offer>(offer_at(s)), false, false});
            }
        }
    }
    std::stable_sort(all.begin(), all.end(), [](const SearchHit& a, const SearchHit& b) {
        return a.offer->price_cents != b.offer->price_cents ? a.offer->price_cents < b.offer->price_cents
                                                            : a.offer->offer_number < b.offer->offer_number;
    });
    if (all.size() > limit)
        all.resize(limit);
    return all;
}

} // namespace hh::service
