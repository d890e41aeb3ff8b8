// Feeds arbitrary bytes through the page reading path: capture (with and without a
// Content-Type header), line framing, the 4096-byte line cut, cell cutting, and the
// markup-to-text routine.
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
    const QString captured = hh::capture_page(body, content_type);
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
    return 0;
}
