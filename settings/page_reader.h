#pragma once
// What the readers of the service's table pages share (the search results and the
// favourites listing): the page cut into lines once, a first pass over every line, the
// rows found by their row starts, the product link given the client's identifiers, and
// the closing progress, count and warning. No reader downloads anything: the readers run
// on the window's thread, and their thumbnails are left to the background fetcher.
#include <QString>
#include <QStringList>

namespace hh {

class PageText;
class SettingsRow;
class UiPort;
struct Session;

// The lines of one table row, counted from its row start.
class PageRow {
public:
    PageRow(const QStringList& lines, int start) : lines_(lines), start_(start) {}

    // The line `offset` lines after the row start; a line past the page's end reads as empty.
    QString line(int offset) const;
    // The cell on that line as the page writes it (markup and references kept).
    QString markup(int offset) const;
    // The cell on that line with its character references decoded.
    QString text(int offset) const;

private:
    const QStringList& lines_;
    int start_;
};

class PageReader {
public:
    virtual ~PageReader() = default;
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

protected:
    // The settings row is no longer consulted by any table page; the parameter stays
    // until every reader's owner has dropped it.
    PageReader(Session& session, UiPort& ui, SettingsRow& settings_row);

    // Starts a read: the page is cut into lines once, and every line is shown to
    // scan_line. No table page gives the account: only the account page does.
    QStringList first_pass(const PageText& page);
    // Shows every row start to read_row, in page order.
    void read_rows(const QStringList& lines);

    virtual void scan_line(const QString& line) = 0;
    virtual void read_row(const PageRow& row) = 0;

    static bool starts_row(const QString& line);

    // A product link cell: the markup rendered to text (which decodes its references),
    // then given the client's affiliate identifiers. An empty cell stays empty.
    QString product_link(const QString& markup) const;

    // "<doing>： （<merchant>） <product>" at the position, while rows are read.
    void show_row_progress(const QString& doing, const QString& merchant, const QString& product_name,
                           int position);
    // The end text at 100, then the panel hidden.
    void end_progress(const QString& text);
    // "<what> <count> 条记录" in the status bar; with unreadable_prices, how many of
    // those rows are shown without a price because the page's price could not be read.
    void show_count(const QString& what, int count, int unreadable_prices = 0);
    // The notice for a page that gave no rows: why the page holds no answer when the
    // loader said so (too large, too deep, the service busy, ...), else most likely the
    // network is down.
    void warn_no_connection();

    Session& session_;
    UiPort& ui_;

private:
    QString page_failure_;   // of the page of the last first_pass
};

} // namespace hh
