// Feeds arbitrary bytes through the page reading path: capture (with and without a
// Content-Type header), line framing, the 4096-byte line cut, cell cutting, and the
// markup-to-text routine; and the line cut alone on arbitrary UTF-16.
#include "platform/page_capture.h"
#include "platform/page_text.h"
#include "platform/text_codec.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void read_page(const QByteArray& body, const QByteArray& content_type)
{
    QString captured;
    try {
        captured = hh::capture_page(body, content_type);
    } catch (const hh::PageRefused&) {
        return;   // too deep or too large: refused before parsing, as it should be
    }
    // The root comes first, whatever attributes it carries; no line break precedes it.
    check(captured.startsWith(QLatin1String("<HTML")));
    hh::PageText page;
    page.set_text(captured);
    for (int i = 0; i <= page.line_count(); ++i) {
        const QString line = page.page_line(i);
        if (line.size() > hh::PageText::max_line_bytes / 4)
            check(hh::to_gbk(line).size() <= hh::PageText::max_line_bytes);
        const QString value = hh::cell_value(line);
        check(value.size() <= line.size());
    }
    check(page.page_line(page.line_count()).isEmpty());

    // The row reader: every line a row start or a whole cell, whatever the bytes.
    const QString rows = hh::capture_table_rows(body, content_type);
    page.set_text(rows);
    for (int i = 0; i < page.line_count(); ++i) {
        const QString line = page.page_line(i);
        check(line.startsWith(QLatin1String("<TR>")) || line.startsWith(QLatin1String("<TD>")));
    }
}

// The line cut on arbitrary UTF-16, lone surrogate halves included, with a small
// limit: the prefix fits and one more character would not.
void cut_line(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const int limit = data[0] % 64;
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data + 1), qsizetype((size - 1) / 2));
    const int keep = hh::gbk_prefix_length(text, limit);
    check(keep >= 0 && keep <= text.size());
    check(hh::to_gbk(text.left(keep)).size() <= limit);
    if (keep < text.size()) {
        const int next = (text.at(keep).isHighSurrogate() && keep + 1 < text.size() && text.at(keep + 1).isLowSurrogate()) ? 2 : 1;
        check(hh::to_gbk(text.left(keep + next)).size() > limit);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    read_page(bytes, {});
    // An input whose first line is short also plays a Content-Type header and a body.
    const qsizetype newline = bytes.indexOf('\n');
    if (newline >= 0 && newline < 128)
        read_page(bytes.mid(newline + 1), bytes.left(newline));
    hh::html_to_text(hh::decode_text(bytes, {}));
    cut_line(data, size);
    return 0;
}
