/*
 * Reads a product feed, either tab-separated text or RSS-style XML items with g: attributes, and
 * yields its offers one checked entry at a time; gzip-packed feeds are unpacked on the fly.
 * FeedReader's State pulls text through Unpacked into a sliding buffer. open picks the format from
 * the first non-space character: it either starts a libxml2 reader that draws bytes through
 * xml_read, or reads the tab-separated header that maps columns to attributes. Each next call
 * returns the next entry that passes checked; a faulty entry leaves a FeedProblem and is skipped.
 * Afterwards check_whole refuses the whole feed when it held no entries or too many were bad, and
 * parse_feed runs this loop over bytes in memory and refuses repeated ids.
 */
#include "service/feed.h"

#include "service/gbk.h"
#include "service/price.h"

#include <libxml/xmlreader.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

namespace hh::service {
namespace {

// 4 << 30 is 4294967296 bytes (4 GiB), counted on the text after unpacking, not on the packed
// bytes.
constexpr std::size_t kMaxFeedBytes = std::size_t(4) << 30;
constexpr const char* kFeedNamespace = "http://base.google.com/ns/1.0";

// The one owner of an inflating zlib stream.
class Inflater {
public:
    // Throws on failure, so an Inflater that exists always holds a started stream that the
    // destructor may end.
    Inflater()
    {
        // 16 + MAX_WBITS: a gzip wrapper around the deflate data.
        if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK)
            throw FeedRefused("cannot start unpacking the gzip feed");
    }
    ~Inflater() { inflateEnd(&stream_); }
    // Copying is deleted so that inflateEnd runs exactly once for each stream this object starts.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream* operator->() { return &stream_; }
    z_stream* get() { return &stream_; }

private:
    z_stream stream_{};
};

struct ReaderFree {
    void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};
using Reader = std::unique_ptr<xmlTextReader, ReaderFree>;

// Copying counterpart of trimmed_view; text of only spaces, tabs, CR or LF gives an empty string.
std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Only ASCII letters change, so multi-byte UTF-8 or GBK bytes pass through untouched.
std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Case-insensitive: "GB2312" or "CP936" match too. Only the tab-separated path acts on this; XML
// hands the encoding name to libxml2.
bool is_gbk(const std::string& encoding)
{
    const std::string e = lowered(encoding);
    return e == "gbk" || e == "gb2312" || e == "gb18030" || e == "cp936";
}

// Minutes east of UTC in "+08:00", "-0500" or "Z"; false for anything else.
bool zone_offset(std::string_view text, int& minutes)
{
    // An empty zone counts as UTC, so "T00:00" with nothing after it reads as UTC time.
    if (text == "Z" || text.empty()) {
        minutes = 0;
        return true;
    }
    std::string digits;
    for (char c : text.substr(1))
        if (c != ':')
            digits += c;
    // Only a sign followed by exactly four digits once colons are dropped passes: "+08:00" gives
    // "0800" and 8 * 60 + 0 = 480, while "-0500" gives -300.
    if ((text[0] != '+' && text[0] != '-') || digits.size() != 4 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    minutes = std::stoi(digits.substr(0, 2)) * 60 + std::stoi(digits.substr(2));
    if (text[0] == '-')
        minutes = -minutes;
    return true;
}

// "2026-11-01T00:00+08:00" or with seconds, or "Z": the instant; false otherwise.
bool iso_instant(std::string_view text, std::int64_t& instant)
{
    // Fixed positions: YYYY-MM-DDTHH:MM takes the first 16 characters, with '-' at 4 and 7, 'T' at
    // 10 and ':' at 13.
    if (text.size() < 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':')
        return false;
    auto number = [&](size_t at, size_t n, int& out) {
        out = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, s = 0;
    if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) || !number(14, 2, mi))
        return false;
    size_t rest = 16;
    // Seconds are optional; without them s stays 0 and the zone starts at character 16 instead of
    // 19.
    if (text.size() >= 19 && text[16] == ':') {
        if (!number(17, 2, s))
            return false;
        rest = 19;
    }
    int offset = 0;
    // The day is checked only against 1..31, so a day past the month's end is left to timegm to
    // roll into the next month.
    if (!zone_offset(text.substr(rest), offset) || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59)
        return false;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm reads the fields as UTC; taking away the offset turns local time into the instant.
    // With "+08:00" the result is 480 * 60 = 28800 s before the same wall-clock time in UTC.
    instant = std::int64_t(timegm(&tm)) - std::int64_t(offset) * 60;
    return true;
}

const std::set<std::string>& availability_words()
{
    // Compared after checked lowers the text and turns spaces into underscores, so "In Stock"
    // matches "in_stock".
    static const std::set<std::string> words = {"in_stock", "out_of_stock", "preorder", "backorder"};
    return words;
}

// The attributes read; a feed's others are ignored.
enum Attribute {
    kId,
    kTitle,
    kLink,
    kImageLink,
    kAvailability,
    kBrand,
    kMpn,
    kCondition,
    kPrice,
    kSalePrice,
    kSaleDates,
    kGtin,
    // Sentinel, not an attribute: it sizes kAttributeNames and Attributes.
    kAttributeCount
};
// Indexed by Attribute, so this order must match the enum's.
constexpr const char* kAttributeNames[kAttributeCount] = {
    "id", "title", "link", "image_link", "availability", "brand", "mpn", "condition", "price", "sale_price",
    "sale_price_effective_date", "gtin"};

// Exact, case-sensitive match; -1 for a name not read. The tab-separated header is lowered before
// it arrives here, but XML element names are not.
int attribute_named(std::string_view name)
{
    for (int a = 0; a < kAttributeCount; ++a)
        if (name == kAttributeNames[a])
            return a;
    return -1;
}

// One entry's attributes as the feed gives them, untrimmed; an absent one is empty.
using Attributes = std::array<std::string_view, kAttributeCount>;

// Same as trimmed but returns a view into `text`, which must outlive the result.
std::string_view trimmed_view(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool is_web(std::string_view address)
{
    return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

// Checks one entry's attributes into `item`, reusing its strings' room; on the first
// fault, records it and returns false.
bool checked(const Attributes& attributes, std::int64_t where, const FeedReading& reading, FeedItem& item,
             std::vector<FeedProblem>& problems)
{
    // The views point into the reader's buffer or XML map, so each value is copied into `item`
    // before anything can refill them.
    auto get = [&](Attribute a) { return trimmed_view(attributes[a]); };
    auto fault = [&](const char* attribute, std::string reason) {
        problems.push_back({where, attribute, std::move(reason)});
        return false;
    };
    item.id.assign(get(kId));
    item.title.assign(get(kTitle));
    item.link.assign(get(kLink));
    item.image_link.assign(get(kImageLink));
    item.availability.assign(get(kAvailability));
    // Spaces become underscores and ASCII capitals lower case, e.g. "Out Of Stock" becomes
    // "out_of_stock".
    for (char& c : item.availability)
        c = c == ' ' ? '_' : (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    item.brand.assign(get(kBrand));
    item.mpn.assign(get(kMpn));
    item.condition.assign(get(kCondition));
    item.gtin.clear();
    // Checked in this order, so an entry lacking both id and title is reported for id.
    for (const auto& [name, value] : {std::pair{"id", &item.id}, {"title", &item.title}, {"link", &item.link}})
        if (value->empty())
            return fault(name, "missing");
    if (item.id.size() > 50)
        return fault("id", "longer than 50 characters");
    if (!is_web(item.link))
        return fault("link", "not an http(s) address");
    if (!item.image_link.empty() && !is_web(item.image_link))
        return fault("image_link", "not an http(s) address");
    if (item.availability.empty())
        return fault("availability", "missing");
    if (!availability_words().count(item.availability))
        return fault("availability", "\"" + item.availability + "\" is none of in_stock, out_of_stock, preorder, backorder");
    const std::string_view price = get(kPrice);
    if (price.empty())
        return fault("price", "missing");
    std::string reason;
    // feed_price returns 0 on failure, so zero doubles as the error mark and a free item counts as
    // a faulty price.
    item.price_cents = feed_price(price, reason);
    if (!item.price_cents)
        return fault("price", reason);
    const std::string_view sale = get(kSalePrice);
    if (!sale.empty()) {
        const std::int64_t sale_cents = feed_price(sale, reason);
        if (!sale_cents)
            return fault("sale_price", reason);
        // A sale price with no period counts as running at all times.
        bool running = true;
        const std::string_view period = get(kSaleDates);
        if (!period.empty()) {
            const auto slash = period.find('/');
            std::int64_t from = 0, to = 0;
            // The period is two instants split at the first '/'; an end before its start is
            // refused just like text that does not parse.
            if (slash == std::string_view::npos || !iso_instant(trimmed_view(period.substr(0, slash)), from) ||
                !iso_instant(trimmed_view(period.substr(slash + 1)), to) || to < from)
                return fault("sale_price_effective_date", "not a period like 2026-11-01T00:00+08:00/2026-11-11T23:59+08:00");
            // Inclusive at both ends, measured against the caller's now_s, not the system clock.
            running = reading.now_s >= from && reading.now_s <= to;
        }
        if (running)
            item.price_cents = std::min(item.price_cents, sale_cents);
    }
    const std::string_view gtin = get(kGtin);
    if (!gtin.empty()) {
        // Stored in its 14-digit form, so "12345670" is kept as "00000012345670".
        item.gtin = normalised_gtin(gtin, reason);
        if (item.gtin.empty())
            return fault("gtin", reason);
    }
    return true;
}

std::string xml_text(const xmlChar* text)
{
    // libxml2 gives null for an absent name, namespace or value; that becomes an empty string.
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// A whole feed already in memory.
class MemoryBytes final : public FeedBytes {
public:
    // Keeps only a view, so the bytes must stay alive as long as the reader that reads them.
    explicit MemoryBytes(std::string_view bytes) : rest_(bytes) {}
    size_t read(char* into, size_t room) override
    {
        const size_t n = std::min(room, rest_.size());
        std::copy_n(rest_.data(), n, into);
        rest_.remove_prefix(n);
        return n;
    }

private:
    std::string_view rest_;
};

// A feed's bytes as text: gzip data unpacked on the way, anything else as it comes.
// Throws FeedRefused when the gzip data is cut off or damaged, or the text would be
// longer than kMaxFeedBytes.
class Unpacked {
public:
    // in_ is a 64 KiB staging buffer. The loop keeps reading until at least two bytes are in or
    // the source ends, because a source may hand out a single byte at a time.
    explicit Unpacked(std::unique_ptr<FeedBytes> raw) : raw_(std::move(raw)), in_(size_t(1) << 16, '\0')
    {
        // Two bytes tell gzip data, however the source cuts its pieces.
        while (in_size_ < 2) {
            const size_t n = raw_->read(in_.data() + in_size_, in_.size() - in_size_);
            if (n == 0) {
                raw_ended_ = true;
                break;
            }
            in_size_ += n;
        }
        // 0x1f 0x8b opens every gzip member; anything else, including a feed shorter than two
        // bytes, is treated as plain text.
        gzip_ = in_size_ >= 2 && static_cast<unsigned char>(in_[0]) == 0x1f && static_cast<unsigned char>(in_[1]) == 0x8b;
        if (gzip_) {
            // The bytes read while sniffing become the inflater's first input, so nothing read is
            // lost.
            inflater_ = std::make_unique<Inflater>();
            (*inflater_)->next_in = reinterpret_cast<Bytef*>(in_.data());
            (*inflater_)->avail_in = uInt(in_size_);
        }
    }

    size_t read(char* into, size_t room)
    {
        const size_t n = gzip_ ? inflated(into, room) : plain(into, room);
        total_ += n;
        // The count is checked after the bytes are handed out, so the refusal comes on the read
        // that first crosses the limit.
        if (total_ > kMaxFeedBytes)
            throw FeedRefused(std::string(gzip_ ? "the feed unpacks to more than " : "the feed is larger than ") +
                              std::to_string(kMaxFeedBytes) + " bytes");
        return n;
    }

private:
    size_t plain(char* into, size_t room)
    {
        // Bytes already staged while sniffing are served first; after that reads go straight from
        // the source into the caller's room.
        if (in_at_ < in_size_) {
            const size_t n = std::min(room, in_size_ - in_at_);
            std::copy_n(in_.data() + in_at_, n, into);
            in_at_ += n;
            return n;
        }
        // Once the sniffing loop has seen the source end, the source is not asked again.
        return raw_ended_ ? 0 : raw_->read(into, room);
    }

    size_t inflated(char* into, size_t room)
    {
        z_stream* z = inflater_->get();
        while (!stream_end_) {
            // The input is refilled only when zlib has used up all of it, so in_ is overwritten
            // only after every staged byte has been consumed.
            if (z->avail_in == 0 && !raw_ended_) {
                const size_t n = raw_->read(in_.data(), in_.size());
                raw_ended_ = n == 0;
                z->next_in = reinterpret_cast<Bytef*>(in_.data());
                z->avail_in = uInt(n);
            }
            z->next_out = reinterpret_cast<Bytef*>(into);
            z->avail_out = uInt(room);
            const int status = inflate(z, Z_NO_FLUSH);
            // Z_BUF_ERROR means only that no progress was possible on this pass, so it is not
            // treated as damage.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                throw FeedRefused("the gzip data is damaged");
            stream_end_ = status == Z_STREAM_END;
            const size_t produced = room - z->avail_out;
            // Returns as soon as any output exists, so a read may return less than `room` even
            // mid-stream.
            if (produced > 0)
                return produced;
            // No output, no input left and a source at its end before Z_STREAM_END means the gzip
            // data stops short.
            if (!stream_end_ && z->avail_in == 0 && raw_ended_)
                throw FeedRefused("the gzip data is cut off");
        }
        // Once the stream's end is reached every later call returns 0 without reading the source
        // again.
        return 0;
    }

    std::unique_ptr<FeedBytes> raw_;
    std::string in_;
    size_t in_size_ = 0, in_at_ = 0;
    bool raw_ended_ = false;
    bool gzip_ = false;
    bool stream_end_ = false;
    std::unique_ptr<Inflater> inflater_;
    size_t total_ = 0;
};

} // namespace

// Everything a FeedReader keeps between calls; the tab-separated and XML parts are used only for
// the format that open chose.
struct FeedReader::State {
    FeedReading reading;
    bool xml = false;
    std::int64_t entries = 0;
    // Line number for tab-separated feeds, item number for XML; refuse_last files its problem
    // under this.
    std::int64_t last_where = 0;  // the number of the entry `next` gave last
    std::vector<FeedProblem> problems;

    // The text as it arrives: buffer[at] on is read but not yet taken; `ended` once
    // the source has no more.
    std::unique_ptr<Unpacked> source;
    std::string buffer;
    size_t at = 0;
    bool ended = false;
    // A failure of the source while libxml2 reads it, thrown again outside libxml2.
    std::exception_ptr source_failure;

    // Tab-separated: the number of the line last read, and for each column the
    // attribute it holds (-1: one not read).
    std::int64_t line_number = 0;
    std::vector<int> columns;
    // Views into `buffer`, valid only until the next fill.
    std::vector<std::string_view> cells;

    // XML: the reader, and the item being read.
    Reader reader;
    std::int64_t item_number = 0;
    // Lets next_xml tell a document with no elements at all from one with elements but no items.
    bool any_element = false;
    bool done = false;
    // Text of each attribute element of the current item, keyed by local name, with plain RSS
    // elements prefixed "rss:".
    std::map<std::string, std::string> xml_attributes;

    // Another piece of the text after what is not yet taken; false at the end.
    bool fill()
    {
        if (ended)
            return false;
        // The consumed prefix is dropped before growing, so the buffer holds only untaken text
        // plus at most one new 64 KiB piece; every view into it becomes invalid.
        buffer.erase(0, at);
        at = 0;
        const size_t kept = buffer.size();
        buffer.resize(kept + (size_t(1) << 16));
        const size_t n = source->read(buffer.data() + kept, buffer.size() - kept);
        buffer.resize(kept + n);
        ended = n == 0;
        return n > 0;
    }

    // Takes up to `room` bytes of the text: libxml2 reads the feed through this.
    size_t take(char* into, size_t room)
    {
        // Text already buffered by find_start goes out first; after that libxml2 reads straight
        // from the source and the buffer is not used again.
        if (at < buffer.size()) {
            const size_t n = std::min(room, buffer.size() - at);
            std::copy_n(buffer.data() + at, n, into);
            at += n;
            return n;
        }
        return ended ? 0 : source->read(into, room);
    }

    // libxml2 is C code, so a C++ exception must not cross it: a failing source is kept in
    // source_failure and -1 tells libxml2 the read failed. next_xml rethrows it once the reader
    // stops.
    static int xml_read(void* context, char* into, int room)
    {
        auto* state = static_cast<State*>(context);
        try {
            return int(state->take(into, size_t(room)));
        } catch (...) {
            state->source_failure = std::current_exception();
            return -1;
        }
    }

    // Reads until the text's first character that is no space; false when there is none.
    bool find_start()
    {
        while (true) {
            // The BOM bytes are skipped here only to find the first real character; they stay in
            // the buffer for the parser or read_header.
            const auto first = buffer.find_first_not_of(" \t\r\n\xEF\xBB\xBF", at);
            if (first != std::string::npos)
                return true;
            if (!fill())
                return false;
        }
    }

    void open(std::unique_ptr<FeedBytes> bytes)
    {
        source = std::make_unique<Unpacked>(std::move(bytes));
        if (!find_start())
            throw FeedRefused("the feed is empty");
        // Searching from 0 is the same as from `at`, which is still 0 at this point. A leading '<'
        // means XML; any other first character means tab-separated text.
        if (buffer[buffer.find_first_not_of(" \t\r\n\xEF\xBB\xBF")] == '<') {
            open_xml();
            return;
        }
        if (is_gbk(reading.encoding)) {
            // GBK text is read whole and converted in one go, so this feed is held entirely in
            // memory. `ended` is then set, and later fills add nothing.
            while (fill()) {
            }
            buffer = gbk_to_utf8(buffer);
        }
        read_header();
    }

    void read_header()
    {
        // A UTF-8 byte order mark before the header is skipped so the first column name compares
        // as written.
        if (std::string_view(buffer).substr(0, 3) == "\xEF\xBB\xBF")
            at = 3;
        std::string_view line;
        if (!next_line(line))
            throw FeedRefused("the feed is empty");
        bool has_id = false;
        split(line);
        for (std::string_view cell : cells) {
            // Names are trimmed and lowered, so " Price " names the price column.
            std::string name = lowered(trimmed(cell));
            // "g:price" and "price" name the same attribute.
            if (name.rfind("g:", 0) == 0)
                name = name.substr(2);
            // Columns with names not read map to -1 and are ignored, but they still count when a
            // line's cells are matched to the header.
            columns.push_back(attribute_named(name));
            has_id = has_id || columns.back() == kId;
        }
        // Without an id column no line could pass checked, so the feed is refused outright.
        if (!has_id)
            throw FeedRefused("the first line names no id attribute: not a tab-separated feed");
    }

    // The next line, valid until the next call.
    bool next_line(std::string_view& line)
    {
        size_t end;
        // Fills until a newline turns up or the source ends. Each fill may move the buffer's
        // contents, which is why the line is taken only afterwards.
        while ((end = buffer.find('\n', at)) == std::string::npos) {
            if (!fill())
                break;
        }
        // A last line with no newline is still returned; `at` past the end of the buffer means all
        // text was taken.
        if (end == std::string::npos) {
            if (at >= buffer.size())
                return false;
            end = buffer.size();
        }
        line = std::string_view(buffer).substr(at, end - at);
        // Clamped so that a final line without a newline leaves `at` equal to the buffer size, not
        // one past it.
        at = std::min(end + 1, buffer.size());
        ++line_number;
        // Lines ending in CR LF lose the CR, so the last cell carries no stray '\r'.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return true;
    }

    // Every tab starts a new cell, so "a\t\tb" gives three cells and a trailing tab gives a final
    // empty cell.
    void split(std::string_view line)
    {
        cells.clear();
        size_t start = 0;
        while (true) {
            const auto tab = line.find('\t', start);
            cells.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
            if (tab == std::string_view::npos)
                return;
            start = tab + 1;
        }
    }

    bool next_tsv(FeedItem& item)
    {
        std::string_view line;
        while (next_line(line)) {
            // Blank lines are skipped without counting as entries.
            if (trimmed_view(line).empty())
                continue;
            ++entries;
            split(line);
            // Counted as an entry and recorded as a problem with no attribute name; the line is
            // skipped, not checked.
            if (cells.size() != columns.size()) {
                problems.push_back({line_number, "", "has " + std::to_string(cells.size()) + " cells, the header " +
                                                         std::to_string(columns.size())});
                continue;
            }
            Attributes attributes{};
            for (size_t i = 0; i < cells.size(); ++i)
                if (columns[i] >= 0)
                    attributes[size_t(columns[i])] = cells[i];
            // On failure checked has already recorded the problem, so the loop simply tries the
            // next line.
            if (checked(attributes, line_number, reading, item, problems)) {
                last_where = line_number;
                return true;
            }
        }
        return false;
    }

    void open_xml()
    {
        xml = true;
        // No network and no entity expansion: a feed reads nothing but itself.
        reader.reset(xmlReaderForIO(&State::xml_read, nullptr, this, "feed.xml",
                                    reading.encoding.empty() ? nullptr : reading.encoding.c_str(),
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
        if (!reader)
            throw FeedRefused("cannot read the feed as XML");
    }

    bool next_xml(FeedItem& item)
    {
        if (done)
            return false;
        // Kept per call: an item never spans two calls because each call returns right at the end
        // of an item.
        int item_depth = -1;
        std::string attribute;  // the attribute element being read
        int result = 0;
        while ((result = xmlTextReaderRead(reader.get())) == 1) {
            const int type = xmlTextReaderNodeType(reader.get());
            const int depth = xmlTextReaderDepth(reader.get());
            if (type == XML_READER_TYPE_ELEMENT) {
                any_element = true;
                const std::string local = xml_text(xmlTextReaderConstLocalName(reader.get()));
                const std::string ns = xml_text(xmlTextReaderConstNamespaceUri(reader.get()));
                // Only an unprefixed, non-empty item element starts an entry; an item nested
                // inside another item is not treated as a new entry.
                if (item_depth < 0 && local == "item" && ns.empty() && !xmlTextReaderIsEmptyElement(reader.get())) {
                    item_depth = depth;
                    xml_attributes.clear();
                    // Counts every item started, so XML problems are numbered by item position
                    // even for items that failed their checks.
                    ++item_number;
                } else if (item_depth >= 0 && depth == item_depth + 1 && (ns == kFeedNamespace || ns.empty())) {
                    // Plain RSS title and link count as the attributes of the same names,
                    // unless the g: ones are given too.
                    attribute = ns.empty() ? "rss:" + local : local;
                    // A self-closing attribute element has no end tag and would leave `attribute`
                    // set, so it is dropped here and never collects text.
                    if (xmlTextReaderIsEmptyElement(reader.get()))
                        attribute.clear();
                }
            } else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                        type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) &&
                       !attribute.empty()) {
                // Appends, because one element's text can arrive as several nodes, e.g. plain text
                // followed by a CDATA section.
                xml_attributes[attribute] += xml_text(xmlTextReaderConstValue(reader.get()));
            } else if (type == XML_READER_TYPE_END_ELEMENT) {
                if (item_depth >= 0 && depth == item_depth + 1) {
                    attribute.clear();
                } else if (depth == item_depth) {
                    item_depth = -1;
                    ++entries;
                    if (checked(item_attributes(), item_number, reading, item, problems)) {
                        last_where = item_number;
                        return true;
                    }
                }
            }
        }
        // Reached when the reader stops: 0 means the document ended normally, -1 means an error,
        // including a failing source.
        done = true;
        if (source_failure)
            std::rethrow_exception(source_failure);
        // The source's own failure is rethrown first, so it is not reported as broken XML.
        if (result != 0) {
            const int line = xmlTextReaderGetParserLineNumber(reader.get());
            throw FeedRefused("the XML is cut off or broken near line " + std::to_string(line) + (item_number
                                  ? " (in or after item " + std::to_string(item_number) + ")" : std::string()));
        }
        // Entries may still be zero here; check_whole refuses that case with its own message.
        if (!any_element)
            throw FeedRefused("the feed is empty");
        return false;
    }

    // The returned views point into xml_attributes and stay valid only until the next item clears
    // it.
    Attributes item_attributes() const
    {
        Attributes attributes{};
        // "rss:" keys match no attribute name, so plain RSS elements count only through the title
        // and link fallback below; a plain <id> is never read.
        for (const auto& [name, value] : xml_attributes) {
            const int a = attribute_named(name);
            if (a >= 0)
                attributes[size_t(a)] = value;
        }
        for (const Attribute plain : {kTitle, kLink}) {
            const auto it = xml_attributes.find(std::string("rss:") + kAttributeNames[plain]);
            // g:title and g:link win when both forms are present.
            if (it != xml_attributes.end() && !xml_attributes.count(kAttributeNames[plain]))
                attributes[plain] = it->second;
        }
        return attributes;
    }
};

// open runs in the constructor, so an empty, unreadable or header-less feed throws FeedRefused
// before any next call.
FeedReader::FeedReader(std::unique_ptr<FeedBytes> bytes, const FeedReading& reading) : state_(std::make_unique<State>())
{
    state_->reading = reading;
    state_->open(std::move(bytes));
}

FeedReader::FeedReader(std::string_view bytes, const FeedReading& reading)
    : FeedReader(std::make_unique<MemoryBytes>(bytes), reading)
{
}

FeedReader::~FeedReader() = default;

bool FeedReader::next(FeedItem& item)
{
    // Returns false at the end of the feed; faulty entries are skipped inside, so each true result
    // is an entry that passed every check.
    return state_->xml ? state_->next_xml(item) : state_->next_tsv(item);
}

// Meant for a check made after next returned an entry, such as a repeated id; the problem counts
// toward check_whole's share.
void FeedReader::refuse_last(const std::string& attribute, const std::string& reason)
{
    state_->problems.push_back({state_->last_where, attribute, reason});
}

void FeedReader::check_whole() const
{
    const State& s = *state_;
    if (s.entries == 0)
        throw FeedRefused("the feed holds no offers");
    // With max_bad_share 0.1 and 30 entries, up to 3 problems are allowed and 4 refuse the feed.
    // The message rounds the share, e.g. int(0.1 * 100 + 0.5) = 10.
    if (double(s.problems.size()) > s.reading.max_bad_share * double(s.entries))
        throw FeedRefused(std::to_string(s.problems.size()) + " of " + std::to_string(s.entries) +
                          (s.xml ? " items" : " lines") + " are bad, more than " +
                          std::to_string(int(s.reading.max_bad_share * 100 + 0.5)) + " %");
}

bool FeedReader::xml() const
{
    return state_->xml;
}

std::int64_t FeedReader::entries() const
{
    return state_->entries;
}

const std::vector<FeedProblem>& FeedReader::problems() const
{
    return state_->problems;
}

bool FeedItemList::next(FeedItem& item)
{
    if (next_ >= items_.size())
        return false;
    // Copies the item, so the list's items stay unchanged for later readers.
    item = items_[next_++];
    return true;
}

void FeedItemList::refuse_last(const std::string& attribute, const std::string& reason)
{
    // After next, next_ is one past the index just returned, i.e. the item's 1-based position.
    problems_.push_back({std::int64_t(next_), attribute, reason});
}

std::int64_t feed_price(std::string_view text, std::string& reason)
{
    std::string t = trimmed(text);
    // Only the first space divides the amount from the currency: "12.50 CNY" gives "12.50" and
    // "CNY", and a bare "12.50" counts as CNY.
    const auto space = t.find(' ');
    std::string amount = t, currency;
    if (space != std::string::npos) {
        amount = trimmed(t.substr(0, space));
        currency = trimmed(t.substr(space + 1));
    }
    if (!currency.empty() && currency != "CNY") {
        reason = "in " + currency + ", not CNY";
        return 0;
    }
    const auto cents = parse_price(amount);
    if (!cents) {
        reason = "\"" + t + "\" is not a price";
        return 0;
    }
    // Zero is the failure mark here, so callers test the result, not `reason`.
    return *cents;
}

std::string normalised_gtin(std::string_view text, std::string& reason)
{
    const std::string digits = trimmed(text);
    if (digits.find_first_not_of("0123456789") != std::string::npos ||
        (digits.size() != 8 && digits.size() != 12 && digits.size() != 13 && digits.size() != 14)) {
        reason = "\"" + digits + "\" is not 8, 12, 13 or 14 digits";
        return {};
    }
    // Shorter codes are zero-padded to 14 digits, so one rule checks all four lengths.
    const std::string gtin = std::string(14 - digits.size(), '0') + digits;
    int sum = 0;
    for (size_t i = 0; i < 13; ++i)
        sum += (gtin[i] - '0') * (i % 2 == 0 ? 3 : 1);
    if ((10 - sum % 10) % 10 != gtin[13] - '0') {
        reason = "check digit of \"" + digits + "\" is wrong";
        return {};
    }
    // Fourteen zeros pass the check-digit test (the sum is 0, so the check digit is 0), so they
    // are refused on their own.
    if (gtin == std::string(14, '0')) {
        reason = "all zeros";
        return {};
    }
    return gtin;
}

ParsedFeed parse_feed(std::string_view bytes, const FeedReading& reading)
{
    FeedReader reader(bytes, reading);
    ParsedFeed feed;
    // Keeps every id seen, so the first entry with an id is kept and each later one is refused.
    std::unordered_set<std::string> ids;
    FeedItem item;
    while (reader.next(item)) {
        if (!ids.insert(item.id).second) {
            reader.refuse_last("id", "\"" + item.id + "\" appeared earlier in the feed");
            continue;
        }
        feed.items.push_back(item);
    }
    // Runs after the loop, so refused duplicates count toward the bad share; it throws FeedRefused
    // instead of returning a partial feed.
    reader.check_whole();
    feed.xml = reader.xml();
    feed.entries = reader.entries();
    feed.problems = reader.problems();
    return feed;
}

} // namespace hh::service
