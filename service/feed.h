#pragma once
// A merchant's product feed: the common shopping-feed layout, as tab-separated text
// whose first row names the attributes, or as RSS 2.0 with the g: namespace; either
// plain or gzip-compressed. A feed is the merchant's whole catalogue at one moment.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hh::service {

// One offer of the feed, checked.
struct FeedItem {
    std::string id;
    std::string title;
    std::string link;
    std::string image_link;
    std::int64_t price_cents = 0;  // the sale price while a sale runs
    std::string availability;      // in_stock, out_of_stock, preorder or backorder
    std::string brand;
    std::string gtin;              // 14 digits with a valid check digit, or empty
    std::string mpn;
    std::string condition;
};

// A line (TSV) or item (XML) that was skipped, and why.
struct FeedProblem {
    std::int64_t where = 0;  // line number counting the header as 1, or item number from 1
    std::string attribute;
    std::string reason;
};

struct ParsedFeed {
    bool xml = false;
    std::int64_t entries = 0;  // lines or items read, good and bad
    std::vector<FeedItem> items;
    std::vector<FeedProblem> problems;
};

// The whole feed is unusable (cut off, empty, not a feed, too many bad entries):
// nothing of it may be applied.
class FeedRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FeedReading {
    // Empty: UTF-8, or whatever an XML declaration says. "GBK" (any case) for GBK.
    std::string encoding;
    // For sale_price_effective_date.
    std::int64_t now_s = 0;
    // A feed with more bad entries than this share changes nothing.
    double max_bad_share = 0.1;
};

// A feed's good entries, one at a time, as an import takes them: nothing needs the
// whole feed in memory at once.
class FeedEntries {
public:
    virtual ~FeedEntries() = default;
    // The next good entry into `item` (its strings' room is reused); false after the
    // last. Throws FeedRefused when the feed turns out to be cut off or no feed.
    virtual bool next(FeedItem& item) = 0;
    // The entry `next` gave last is bad after all (its id came earlier in the feed).
    virtual void refuse_last(const std::string& attribute, const std::string& reason) = 0;
    // After the last entry: throws FeedRefused when the feed as a whole must change
    // nothing (no entries, too many bad ones).
    virtual void check_whole() const = 0;
};

// Entries already in memory and already checked: what the built-in tools and tests
// hand over.
class FeedItemList final : public FeedEntries {
public:
    explicit FeedItemList(const std::vector<FeedItem>& items) : items_(items) {}
    bool next(FeedItem& item) override;
    void refuse_last(const std::string& attribute, const std::string& reason) override;
    void check_whole() const override {}
    const std::vector<FeedProblem>& problems() const { return problems_; }

private:
    const std::vector<FeedItem>& items_;
    size_t next_ = 0;
    std::vector<FeedProblem> problems_;
};

// Where a feed's bytes come from, a piece at a time, as fetched: gzip-compressed or not.
class FeedBytes {
public:
    virtual ~FeedBytes() = default;
    // Up to `room` bytes into `into`; 0 at the end. Throws FeedRefused or FetchFailed.
    virtual size_t read(char* into, size_t room) = 0;
};

// Reads a feed's lines or items in turn as its bytes arrive (unpacking gzip data on the
// way), checks each and keeps the bad ones as problems; only a piece of the feed is in
// memory at a time. The header of a tab-separated feed is read at once, so a feed that
// is none is refused before anything else happens.
class FeedReader final : public FeedEntries {
public:
    // Throws FeedRefused.
    FeedReader(std::unique_ptr<FeedBytes> bytes, const FeedReading& reading);
    // bytes: the whole feed as fetched; it must outlive the reader.
    FeedReader(std::string_view bytes, const FeedReading& reading);
    ~FeedReader() override;
    FeedReader(const FeedReader&) = delete;
    FeedReader& operator=(const FeedReader&) = delete;

    bool next(FeedItem& item) override;
    void refuse_last(const std::string& attribute, const std::string& reason) override;
    void check_whole() const override;

    bool xml() const;
    std::int64_t entries() const;  // lines or items read so far, good and bad
    const std::vector<FeedProblem>& problems() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// bytes: the feed as fetched, gzip-compressed or not. Throws FeedRefused. Holds every
// entry at once; an import reads a FeedReader instead.
ParsedFeed parse_feed(std::string_view bytes, const FeedReading& reading);

// "199.00 CNY" or "199" as cents; 0 with `reason` set otherwise.
std::int64_t feed_price(std::string_view text, std::string& reason);

// A GTIN of 8, 12, 13 or 14 digits as 14 digits; empty with `reason` set when it is
// no GTIN or its check digit is wrong.
std::string normalised_gtin(std::string_view text, std::string& reason);

} // namespace hh::service
