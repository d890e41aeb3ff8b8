#pragma once
// The text holder of a page holder: the captured page split into CR LF lines.
#include <QString>
#include <QStringList>

namespace hh {

class PageText {
public:
    // Longest prefix of a line that a reader sees, in GBK bytes.
    static constexpr int max_line_bytes = 4096;

    // Also forgets the failure.
    void set_text(const QString& text);
    void clear();
    // Why the page holds no answer from the server (a refusal or a failed download), for
    // the user; empty when the page came from the server or no reason is known.
    void set_failure(const QString& failure) { failure_ = failure; }
    const QString& failure() const { return failure_; }
    const QString& text() const { return text_; }
    bool empty() const { return lines_.isEmpty(); }

    // Lines split at CR LF; a final empty line after a closing CR LF is not counted.
    int line_count() const { return int(lines_.size()); }
    // Line n cut to its first 4096 GBK bytes; a line at or past the end reads as empty.
    QString page_line(int n) const;

private:
    QString text_;
    QStringList lines_;
    QString failure_;
};

// The value of a one-line table cell: the line without its first four characters,
// cut before the first "</TD>"; empty when there is none or it starts at position 5 or less.
QString cell_value(const QString& line);

} // namespace hh
