/*
 * Reads the favourites page into plain DropPage values and fetches that page over HTTP.
 * read_drop_page makes two passes: the first decides whether the page is recognised and counts row
 * starts; the second reads each non-header row's twelve cell lines, parses its prices and sorts it
 * into listed and drops. fetch_drop_page gets the answer, captures it as page text and turns each
 * failure into Unreachable or NotRecognised before handing the page to read_drop_page.
 */
#include "watch/drop_page.h"

#include "platform/cell_text.h"
#include "platform/http_client.h"
#include "platform/page_capture.h"
#include "platform/page_text.h"
#include "settings/service_address.h"
#include "watch/target_price.h"

namespace hh {
namespace {

// Each row is read as the twelve lines right after its "<TR>" line, one cell per line, so cells[c]
// is cell c+1 in the header's numbering.
constexpr int kCells = 12;
// An offset from the row's "<TR>" line, like the twelve cells: cell_in_row reads line row_start +
// 15.
constexpr int kAvailabilityCell = 15;   // newer pages only

bool is_row_start(const QString& line)
{
    return line.contains(QLatin1String("<TR>"));
}

bool is_header_line(const QString& line)
{
    return line.contains(QStringLiteral("序列"));
}

// A cell after the twelve, only while the row goes on: an older page ends the row with its
// 12th cell, and the lines after it belong to the next row or to no row at all.
QString cell_in_row(const PageText& page, int row_start, int cell)
{
    for (int n = 1; n < cell; ++n) {
        const QString line = page.page_line(row_start + n);
        if (line.contains(QLatin1String("</TR>")) || is_row_start(line))
            return {};
    }
    const QString line = page.page_line(row_start + cell);
    // Even inside the row, a line that does not open a cell gives no value.
    if (!line.startsWith(QLatin1String("<TD")))
        return {};
    return cell_value(line);
}

} // namespace

DropPage read_drop_page(const PageText& page, const QString& acct_user)
{
    DropPage out;
    int row_starts = 0;
    for (int n = 0; n < page.line_count(); ++n) {
        const QString line = page.page_line(n);
        // An empty name would match every line.
        if (is_header_line(line) || (!acct_user.isEmpty() && line.contains(acct_user)))
            out.recognised = true;
        if (is_row_start(line))
            ++row_starts;
    }
    // At most one row start cannot hold both a header and a favourite, so nothing is read;
    // recognised still tells the caller what kind of page it was.
    if (!out.recognised || row_starts < 2)
        return out;

    for (int j = 0; j < page.line_count(); ++j) {
        if (!is_row_start(page.page_line(j)) || is_header_line(page.page_line(j + 1)))
            continue;
        // rows counts every non-header row start, unreadable ones included.
        ++out.rows;
        QString cells[kCells];
        for (int c = 0; c < kCells; ++c)
            cells[c] = cell_value(page.page_line(j + 1 + c));
        // cells[8] and cells[9] are cells 9 and 10: the stored and the current price, in fen.
        const auto stored = page_price_fen(cells[8]);
        const auto current = page_price_fen(cells[9]);
        const QString id = cells[0].trimmed();
        // A row without an id or with either price unreadable is counted in unreadable and appears
        // in neither listed nor drops.
        if (id.isEmpty() || !stored || !current) {
            ++out.unreadable;
            continue;
        }
        FavouriteDrop row{id, decode_references(cells[4]), decode_references(cells[11]), *stored, *current,
                          cells[2].trimmed(), decode_references(cells[10]).trimmed(),
                          availability_from_page(cell_in_row(page, j, kAvailabilityCell))};
        out.listed.push_back(row);
        // For example, stored 1999 fen and current 1899 fen puts the row in both listed and drops;
        // an equal or higher price leaves it in listed only.
        if (*current < *stored)
            out.drops.push_back(row);
    }
    return out;
}

DropFetch fetch_drop_page(HttpClient& http, const QString& service_host, const QString& acct_user,
                          const QString& acct_pass, const std::atomic_bool* cancel, bool whole_list)
{
    DropFetch out;
    const HttpResponse response =
        http.get(address::my_favourites(service_host, acct_user, acct_pass, !whole_list), cancel);
    if (!response.ok) {
        out.status = DropFetch::Unreachable;
        // A non-zero status gives text such as "HTTP 404"; status 0 means no answer, so the
        // client's own error text is used instead.
        out.error = response.status ? QStringLiteral("HTTP %1").arg(response.status) : response.error;
        return out;
    }
    PageText page;
    try {
        page.set_text(capture_page(response.body, response.content_type));
    } catch (const PageRefused& e) {
        // Too large or too deep to read: an answer, but no page this check can use.
        out.status = DropFetch::NotRecognised;
        out.error = QString::fromUtf8(e.what());
        return out;
    }
    out.page = read_drop_page(page, acct_user);
    if (out.page.recognised) {
        out.status = DropFetch::Read;
    } else {
        out.status = DropFetch::NotRecognised;
        out.error = QStringLiteral("the answer is no favourites page (a refused account?)");
    }
    return out;
}

} // namespace hh
