/*
 * Builds CSV bytes from typed columns and rows and writes them with write_file_atomic. The titles
 * go out as text fields, then each row cell by cell. Price cells go through number_text and
 * readable_price, and Number cells through number_text with text as the fallback. Everything else
 * goes through text_field, which prefixes formula-like starts before quoting. The text is built in
 * memory and encoded to UTF-8 only at the end.
 */
#include "platform/csv_export.h"

#include "platform/atomic_file.h"
#include "platform/page_price.h"

#include <optional>
#include <stdexcept>

namespace hh {

namespace {

bool is_blank(QChar c)
{
    // Besides space and tab, the full-width space U+3000 counts, so a cell that starts or ends
    // with one is quoted too.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x3000);
}

// Sign, digits and at most one point, with at least one digit.
bool is_decimal(const QString& text)
{
    int i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    bool point = false;
    bool digit = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.')) {
            if (point)
                return false;
            point = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digit = true;
        } else {
            return false;
        }
    }
    // A sign or a point alone is refused. "-.5" and "3." are accepted, "1,500" is not.
    return digit;
}

// The bare number of a price cell, or nothing when the cell is no number.
std::optional<QString> number_text(const QString& cell)
{
    QString text = cell.trimmed();
    if (text.startsWith(QStringLiteral("￥")) || text.startsWith(QStringLiteral("¥")))
        text = text.mid(1).trimmed();
    if (!is_decimal(text))
        return std::nullopt;
    // A leading '+' is dropped, so "￥+12" is written as 12, while a '-' stays with the number.
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    return text;
}

bool starts_like_formula(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QChar c = text[0];
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') ||
           c == QLatin1Char('@') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

QString quoted_field(const QString& text)
{
    const bool needs_quotes = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                              text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                              (!text.isEmpty() && (is_blank(text.front()) || is_blank(text.back())));
    if (!needs_quotes)
        return text;
    QString out = text;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    // Inner quotes are doubled, so a"b is written as "a""b".
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString text_field(const QString& cell)
{
    // The apostrophe goes in before quoting. "=1+1" becomes '=1+1, and -a,b becomes '-a,b inside
    // quotes.
    return quoted_field(starts_like_formula(cell) ? QLatin1Char('\'') + cell : cell);
}

void append_line(QString& out, const QStringList& fields)
{
    out += fields.join(QLatin1Char(','));
    out += QStringLiteral("\r\n");
}

} // namespace

QByteArray csv_bytes(const QList<CsvColumn>& columns, const QList<CsvRow>& rows)
{
    QString out;
    QStringList fields;
    for (const CsvColumn& column : columns)
        fields << text_field(column.title);
    append_line(out, fields);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const CsvRow& row = rows[r];
        // The row number in the message counts from 1 and leaves out the title line.
        if (row.size() != columns.size())
            throw std::invalid_argument(QStringLiteral("CSV row %1 has %2 cells for %3 columns")
                                            .arg(r + 1)
                                            .arg(row.size())
                                            .arg(columns.size())
                                            .toStdString());
        fields.clear();
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (columns[c].kind == CsvColumn::Price) {
                const std::optional<QString> price = number_text(row[c]);
                // A cell that is no number, or one readable_price rejects, becomes an empty field
                // rather than text.
                fields << (price && readable_price(*price) ? *price : QString());
                continue;
            }
            const std::optional<QString> number =
                columns[c].kind == CsvColumn::Number ? number_text(row[c]) : std::nullopt;
            // A Number cell that parses is written bare, without text_field, so a negative number
            // keeps its '-' with no apostrophe.
            fields << (number ? *number : text_field(row[c]));
        }
        append_line(out, fields);
    }
    // These three bytes are the UTF-8 byte-order mark.
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

void export_csv(const QString& path, const QList<CsvColumn>& columns, const QList<CsvRow>& rows)
{
    write_file_atomic(path, csv_bytes(columns, rows));
}

} // namespace hh
