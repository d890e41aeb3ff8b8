#pragma once
// Tables written out as CSV for spreadsheet programs: what a grid shows, in its order.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace hh {

struct CsvColumn {
    enum Kind {
        Text,     // written as it stands, quoted where it must be
        Number,   // a decimal written bare so that it is read as a number; a leading
                  // "￥" or "¥" is dropped; a cell that is no number is kept as text
        Price,    // as Number, but only a price page_price_fen reads; any other cell is
                  // written empty, so no made-up price reaches a spreadsheet's sums
    };
    QString title;
    Kind kind = Text;
};

using CsvRow = QStringList;   // one cell per column, in the columns' order

// The file's bytes: a UTF-8 byte-order mark (spreadsheet programs in Chinese locales
// otherwise read the file as GBK), the title line, then one line per row, each ended
// by CRLF. A field holding a comma, a quote, a line break or a blank at either end is
// quoted with its quotes doubled. A text cell starting with "=", "+", "-", "@", a tab
// or a carriage return gets a leading "'", so a spreadsheet shows it instead of
// running it as a formula: the cells come from outside pages. Throws
// std::invalid_argument when a row's cell count differs from the column count.
QByteArray csv_bytes(const QList<CsvColumn>& columns, const QList<CsvRow>& rows);

// Writes csv_bytes(columns, rows) to the path at once: readers see the old file or the
// whole new one, and a failed write leaves no partial file behind. Throws FileWriteError
// (platform/atomic_file.h), whose message names the file, when it cannot be written.
void export_csv(const QString& path, const QList<CsvColumn>& columns, const QList<CsvRow>& rows);

} // namespace hh
