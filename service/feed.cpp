#include "service/feed.h"

#include "service/gbk.h"
#include "service/price.h"

#include <libxml/xmlreader.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <set>

namespace hh::service {
namespace {

constexpr std::size_t kMaxFeedBytes = std::size_t(4) << 30;
constexpr const char* kFeedNamespace = "http://base.google.com/ns/1.0";

// The one owner of an inflating zlib stream.
class Inflater {
public:
    Inflater()
    {
        // 16 + MAX_WBITS: a gzip wrapper around the deflate data.
        if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK)
            throw FeedRefused("cannot start unpacking the gzip feed");
    }
    ~Inflater() { inflateEnd(&stream_); }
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

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

bool is_gbk(const std::string& encoding)
{
    const std::string e = lowered(encoding);
    return e == "gbk" || e == "gb2312" || e == "gb18030" || e == "cp936";
}

// Minutes east of UTC in "+08:00", "-0500" or "Z"; false for anything else.
bool zone_offset(std::string_view text, int& minutes)
{
    if (text == "Z" || text.empty()) {
        minutes = 0;
        return true;
    }
    std::string digits;
    for (char c : text.substr(1))
        if (c != ':')
            digits += c;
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
    if (text.size() >= 19 && text[16] == ':') {
        if (!number(17, 2, s))
            return false;
        rest = 19;
    }
    int offset = 0;
    if (!zone_offset(text.substr(rest), offset) || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59)
        return false;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    instant = std::int64_t(timegm(&tm)) - std::int64_t(offset) * 60;
    return true;
}

const std::set<std::string>& availability_words()
{
    static const std::set<std::string> words = {"in_stock", "out_of_stock", "preorder", "backorder"};
    return words;
}

// Checks one entry's attributes; on the first fault, records it and returns false.
bool checked(const std::map<std::string, std::string>& attributes, std::int64_t where, const FeedReading& reading,
             FeedItem& item, std::vector<FeedProblem>& problems)
{
    auto get = [&](const char* name) {
        const auto it = attributes.find(name);
        return it == attributes.end() ? std::string() : trimmed(it->second);
    };
    auto fault = [&](const char* attribute, std::string reason) {
        problems.push_back({where, attribute, std::move(reason)});
        return false;
    };
    item.id = get("id");
    item.title = get("title");
    item.link = get("link");
    item.image_link = get("image_link");
    item.availability = lowered(get("availability"));
    std::replace(item.availability.begin(), item.availability.end(), ' ', '_');
    item.brand = get("brand");
    item.mpn = get("mpn");
    item.condition = get("condition");
    for (const auto& [name, value] : {std::pair{"id", &item.id}, {"title", &item.title}, {"link", &item.link}})
        if (value->empty())
            return fault(name, "missing");
    if (item.id.size() > 50)
        return fault("id", "longer than 50 characters");
    if (item.link.rfind("http://", 0) != 0 && item.link.rfind("https://", 0) != 0)
        return fault("link", "not an http(s) address");
    if (!item.image_link.empty() && item.image_link.rfind("http://", 0) != 0 && item.image_link.rfind("https://", 0) != 0)
        return fault("image_link", "not an http(s) address");
    if (item.availability.empty())
        return fault("availability", "missing");
    if (!availability_words().count(item.availability))
        return fault("availability", "\"" + item.availability + "\" is none of in_stock, out_of_stock, preorder, backorder");
    const std::string price = get("price");
    if (price.empty())
        return fault("price", "missing");
    std::string reason;
    item.price_cents = feed_price(price, reason);
    if (!item.price_cents)
        return fault("price", reason);
    const std::string sale = get("sale_price");
    if (!sale.empty()) {
        const std::int64_t sale_cents = feed_price(sale, reason);
        if (!sale_cents)
            return fault("sale_price", reason);
        bool running = true;
        const std::string period = get("sale_price_effective_date");
        if (!period.empty()) {
            const auto slash = period.find('/');
            std::int64_t from = 0, to = 0;
            if (slash == std::string::npos || !iso_instant(trimmed(period.substr(0, slash)), from) ||
                !iso_instant(trimmed(period.substr(slash + 1)), to) || to < from)
                return fault("sale_price_effective_date", "not a period like 2026-11-01T00:00+08:00/2026-11-11T23:59+08:00");
            running = reading.now_s >= from && reading.now_s <= to;
        }
        if (running)
            item.price_cents = std::min(item.price_cents, sale_cents);
    }
    const std::string gtin = get("gtin");
    if (!gtin.empty()) {
        item.gtin = normalised_gtin(gtin, reason);
        if (item.gtin.empty())
            return fault("gtin", reason);
    }
    return true;
}

class EntryCollector {
public:
    EntryCollector(const FeedReading& reading, ParsedFeed& feed) : reading_(reading), feed_(feed) {}
    void add(const std::map<std::string, std::string>& attributes, std::int64_t where)
    {
        ++feed_.entries;
        FeedItem item;
        if (!checked(attributes, where, reading_, item, feed_.problems))
            return;
        if (!ids_.insert(item.id).second) {
            feed_.problems.push_back({where, "id", "\"" + item.id + "\" appeared earlier in the feed"});
            return;
        }
        feed_.items.push_back(std::move(item));
    }

private:
    const FeedReading& reading_;
    ParsedFeed& feed_;
    std::set<std::string> ids_;
};

std::vector<std::string> split_tabs(std::string_view line)
{
    std::vector<std::string> cells;
    size_t start = 0;
    while (true) {
        const auto tab = line.find('\t', start);
        cells.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return cells;
        start = tab + 1;
    }
}

void parse_tsv(std::string_view text, const FeedReading& reading, ParsedFeed& feed)
{
    EntryCollector collector(reading, feed);
    std::vector<std::string> names;
    std::int64_t number = 0;
    size_t start = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        start = 3;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (names.empty()) {
            for (auto& name : split_tabs(line)) {
                name = lowered(trimmed(name));
                // "g:price" and "price" name the same attribute.
                if (name.rfind("g:", 0) == 0)
                    name = name.substr(2);
                names.push_back(name);
            }
            if (std::find(names.begin(), names.end(), "id") == names.end())
                throw FeedRefused("the first line names no id attribute: not a tab-separated feed");
            continue;
        }
        if (trimmed(line).empty())
            continue;
        const auto cells = split_tabs(line);
        if (cells.size() != names.size()) {
            ++feed.entries;
            feed.problems.push_back({number, "", "has " + std::to_string(cells.size()) + " cells, the header " +
                                                    std::to_string(names.size())});
            continue;
        }
        std::map<std::string, std::string> attributes;
        for (size_t i = 0; i < cells.size(); ++i)
            attributes[names[i]] = cells[i];
        collector.add(attributes, number);
    }
    if (names.empty())
        throw FeedRefused("the feed is empty");
}

std::string xml_text(const xmlChar* text)
{
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

void parse_xml(std::string_view bytes, const FeedReading& reading, ParsedFeed& feed)
{
    feed.xml = true;
    EntryCollector collector(reading, feed);
    // No network and no entity expansion: a feed reads nothing but itself.
    Reader reader(xmlReaderForMemory(bytes.data(), int(bytes.size()), "feed.xml",
                                     reading.encoding.empty() ? nullptr : reading.encoding.c_str(),
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!reader)
        throw FeedRefused("cannot read the feed as XML");
    std::int64_t item_number = 0;
    int item_depth = -1;
    std::map<std::string, std::string> attributes;
    std::string attribute;  // the attribute element being read
    int result = 0;
    bool any_element = false;
    while ((result = xmlTextReaderRead(reader.get())) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        const int depth = xmlTextReaderDepth(reader.get());
        if (type == XML_READER_TYPE_ELEMENT) {
            any_element = true;
            const std::string local = xml_text(xmlTextReaderConstLocalName(reader.get()));
            const std::string ns = xml_text(xmlTextReaderConstNamespaceUri(reader.get()));
            if (item_depth < 0 && local == "item" && ns.empty() && !xmlTextReaderIsEmptyElement(reader.get())) {
                item_depth = depth;
                attributes.clear();
                ++item_number;
            } else if (item_depth >= 0 && depth == item_depth + 1 && (ns == kFeedNamespace || ns.empty())) {
                // Plain RSS title and link count as the attributes of the same names,
                // unless the g: ones are given too.
                attribute = ns.empty() ? "rss:" + local : local;
                if (xmlTextReaderIsEmptyElement(reader.get()))
                    attribute.clear();
            }
        } else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                    type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) &&
                   !attribute.empty()) {
            attributes[attribute] += xml_text(xmlTextReaderConstValue(reader.get()));
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            if (item_depth >= 0 && depth == item_depth + 1) {
                attribute.clear();
            } else if (depth == item_depth) {
                for (const char* plain : {"title", "link", "description"}) {
                    const auto it = attributes.find(std::string("rss:") + plain);
                    if (it != attributes.end() && !attributes.count(plain))
                        attributes[plain] = it->second;
                }
                collector.add(attributes, item_number);
                item_depth = -1;
            }
        }
    }
    if (result != 0) {
        const int line = xmlTextReaderGetParserLineNumber(reader.get());
        throw FeedRefused("the XML is cut off or broken near line " + std::to_string(line) + (item_number
                              ? " (in or after item " + std::to_string(item_number) + ")" : std::string()));
    }
    if (!any_element)
        throw FeedRefused("the feed is empty");
}

} // namespace

std::string gunzip_if_compressed(std::string_view bytes, std::size_t max_bytes)
{
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0x1f || static_cast<unsigned char>(bytes[1]) != 0x8b) {
        if (bytes.size() > max_bytes)
            throw FeedRefused("the feed is larger than " + std::to_string(max_bytes) + " bytes");
        return std::string(bytes);
    }
    Inflater z;
    std::string out;
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z->avail_in = uInt(bytes.size());
    char buffer[1 << 16];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        z->next_out = reinterpret_cast<Bytef*>(buffer);
        z->avail_out = sizeof buffer;
        status = inflate(z.get(), Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            throw FeedRefused("the gzip data is damaged");
        out.append(buffer, sizeof buffer - z->avail_out);
        if (out.size() > max_bytes)
            throw FeedRefused("the feed unpacks to more than " + std::to_string(max_bytes) + " bytes");
        if (status == Z_BUF_ERROR || (status == Z_OK && z->avail_in == 0 && z->avail_out != 0))
            throw FeedRefused("the gzip data is cut off");
    }
    return out;
}

std::int64_t feed_price(std::string_view text, std::string& reason)
{
    std::string t = trimmed(text);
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
    const std::string gtin = std::string(14 - digits.size(), '0') + digits;
    int sum = 0;
    for (size_t i = 0; i < 13; ++i)
        sum += (gtin[i] - '0') * (i % 2 == 0 ? 3 : 1);
    if ((10 - sum % 10) % 10 != gtin[13] - '0') {
        reason = "check digit of \"" + digits + "\" is wrong";
        return {};
    }
    if (gtin == std::string(14, '0')) {
        reason = "all zeros";
        return {};
    }
    return gtin;
}

ParsedFeed parse_feed(std::string_view bytes, const FeedReading& reading)
{
    const std::string plain = gunzip_if_compressed(bytes, kMaxFeedBytes);
    ParsedFeed feed;
    const auto first = plain.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (first == std::string::npos)
        throw FeedRefused("the feed is empty");
    if (plain[first] == '<') {
        parse_xml(plain, reading, feed);
    } else {
        parse_tsv(is_gbk(reading.encoding) ? gbk_to_utf8(plain) : plain, reading, feed);
    }
    if (feed.entries == 0)
        throw FeedRefused("the feed holds no offers");
    if (double(feed.problems.size()) > reading.max_bad_share * double(feed.entries))
        throw FeedRefused(std::to_string(feed.problems.size()) + " of " + std::to_string(feed.entries) +
                          (feed.xml ? " items" : " lines") + " are bad, more than " +
                          std::to_string(int(reading.max_bad_share * 100 + 0.5)) + " %");
    return feed;
}

} // namespace hh::service
