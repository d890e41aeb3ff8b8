#pragma once
// Reads pages the way the client does: its serializer puts CR LF before each row tag,
// cell, head and body tag; a row starts on a line holding "<TR>"; a cell value is its
// line without the first four characters, cut before "</TD>".
#include <string>
#include <vector>

namespace hh::service::test {

struct PageLines {
    std::vector<std::string> lines;

    explicit PageLines(const std::string& html)
    {
        std::string text;
        for (size_t i = 0; i < html.size(); ++i) {
            for (const char* tag : {"<TR", "<TD", "<HEAD", "<BODY", "</BODY"}) {
                if (html.compare(i, std::char_traits<char>::length(tag), tag) == 0) {
                    text += "\r\n";
                    break;
                }
            }
            text += html[i];
        }
        for (size_t start = 0;;) {
            const size_t end = text.find("\r\n", start);
            lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 2;
        }
    }

    std::string line(size_t n) const { return n < lines.size() ? lines[n] : std::string(); }

    // Line numbers of the row starts.
    std::vector<size_t> row_starts() const
    {
        std::vector<size_t> starts;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find("<TR>") != std::string::npos)
                starts.push_back(i);
        return starts;
    }

    size_t count_containing(const std::string& needle) const
    {
        size_t n = 0;
        for (const auto& l : lines)
            n += l.find(needle) != std::string::npos;
        return n;
    }

    static std::string cell_value(const std::string& line)
    {
        const size_t p = line.find("</TD>");
        if (p == std::string::npos || p < 5)
            return {};
        return line.substr(4, p - 4);
    }

    // The `count` cell values after the row start at `start`.
    std::vector<std::string> cells(size_t start, size_t count) const
    {
        std::vector<std::string> values;
        for (size_t i = 1; i <= count; ++i)
            values.push_back(cell_value(line(start + i)));
        return values;
    }
};

} // namespace hh::service::test
