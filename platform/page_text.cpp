#include "page_text.h"

#include "idle_release.h"
#include "text_codec.h"

#include <utility>

namespace hh {

void PageText::set_text(const QString& text)
{
    text_ = text;
    failure_.clear();
    lines_.clear();
    if (text.isEmpty())
        return;
    lines_ = text.split(QStringLiteral("\r\n"));
    if (text.endsWith(QStringLiteral("\r\n")))
        lines_.removeLast();
}

void PageText::clear()
{
    // A page of a thousand rows is some fifteen thousand lines, each a string of its own:
    // they are freed while the loop waits.
    if (!lines_.isEmpty())
        release_when_idle(std::move(lines_));
    text_.clear();
    failure_.clear();
    lines_.clear();
}

QString PageText::page_line(int n) const
{
    if (n < 0 || n >= lines_.size())
        return {};
    const QString& line = lines_.at(n);
    const int keep = gbk_prefix_length(line, max_line_bytes);
    return keep == line.size() ? line : line.left(keep);
}

QString cell_value(const QString& line)
{
    // Positions counted from 1: the value runs from the 5th character to just before
    // the first "</TD>", and only exists when that closing tag starts after position 5.
    const qsizetype close = line.indexOf(QLatin1String("</TD>"));
    if (close < 0 || close + 1 <= 5)
        return {};
    return line.mid(4, close - 4);
}

} // namespace hh
