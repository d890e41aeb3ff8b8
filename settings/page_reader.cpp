/*
 * Carries out the steps the table readers share. first_pass copies the page's lines, saves its
 * failure and feeds each line to scan_line. read_rows then hands each "<TR>" line on as a PageRow
 * to read_row. The remaining helpers turn cells into links and report progress, counts and
 * warnings through the UiPort. first_pass must run before warn_no_connection, which reports the
 * failure it saved.
 */
#include "page_reader.h"

#include "platform/cell_text.h"
#include "platform/page_capture.h"
#include "platform/page_text.h"
#include "platform/ui_port.h"
#include "settings/fix_link.h"
#include "settings/session.h"

namespace hh {

QString PageRow::line(int offset) const
{
    // Offsets that land before the first line or past the last read as empty, so a row cut off by
    // the page end yields empty cells.
    const int n = start_ + offset;
    return n >= 0 && n < lines_.size() ? lines_[n] : QString();
}

QString PageRow::markup(int offset) const
{
    return cell_value(line(offset));
}

QString PageRow::text(int offset) const
{
    return decode_references(markup(offset));
}

PageReader::PageReader(Session& session, UiPort& ui, SettingsRow& /*settings_row*/)
    : session_(session), ui_(ui)
{
}

QStringList PageReader::first_pass(const PageText& page)
{
    // Each line is cut once; both passes read the same copies.
    page_failure_ = page.failure();
    QStringList lines;
    lines.reserve(page.line_count());
    for (int n = 0; n < page.line_count(); ++n)
        lines << page.page_line(n);
    for (const QString& line : lines)
        scan_line(line);
    // A PageRow keeps a reference to this list, so the caller must keep it alive while read_rows
    // runs.
    return lines;
}

void PageReader::read_rows(const QStringList& lines)
{
    for (int n = 0; n < lines.size(); ++n)
        if (starts_row(lines[n]))
            read_row(PageRow(lines, n));
}

bool PageReader::starts_row(const QString& line)
{
    // Matches "<TR>" anywhere in the line, upper case only.
    return line.contains(QLatin1String("<TR>"));
}

QString PageReader::product_link(const QString& markup) const
{
    if (markup.isEmpty())
        return {};
    // The markup is rendered first, so fix_link finds its markers in the decoded text rather than
    // in references.
    return fix_link(html_to_text(markup), session_.aff_pid, session_.aff_union);
}

void PageReader::show_row_progress(const QString& doing, const QString& merchant, const QString& product_name,
                                   int position)
{
    ui_.progress_update(doing + QStringLiteral("： （") + merchant + QStringLiteral("） ") + product_name, position);
}

void PageReader::end_progress(const QString& text)
{
    // The end text is shown at 100 before the panel is hidden.
    ui_.progress_update(text, 100);
    ui_.progress_hide();
}

void PageReader::show_count(const QString& what, int count, int unreadable_prices)
{
    QString text = what + QStringLiteral(" ") + QString::number(count) + QStringLiteral(" 条记录");
    // The price note is added only when some price was unreadable.
    if (unreadable_prices > 0)
        text += QStringLiteral("，其中 %1 条的价格无法读取，未显示价格").arg(unreadable_prices);
    ui_.set_status(text);
}

void PageReader::warn_no_connection()
{
    // Without a saved failure, the cause is assumed to be the network.
    ui_.notice(page_failure_.isEmpty() ? QStringLiteral("可能当前网络没有连接，请检查连通后再次搜索。") : page_failure_);
}

} // namespace hh
