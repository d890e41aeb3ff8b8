// The main window's search: the search request and its page, and the thumbnails fetched
// behind it.
#include "main_window.h"

#include "listing_view.h"
#include "progress_panel.h"
#include "results_view.h"
#include "start_page.h"

#include "platform/http_client.h"
#include "platform/page_holder.h"
#include "search/result_ingestion.h"
#include "search/search_request.h"
#include "search/thumb_fetcher.h"
#include "settings/http_options.h"
#include "settings/service_address.h"
#include "store/picture_index_store.h"
#include "store/results_store.h"
#include "views/data_grid.h"
#include "views/favourites_model.h"

#include <QLineEdit>
#include <QTimer>

namespace hh {

void MainWindow::on_search_view_clicked()
{
    const int rows = results_view().row_count();
    set_status(rows >= 1 ? QStringLiteral("比价搜索结果有: %1 条记录").arg(rows)
                         : QStringLiteral("当前操作: 网购比价搜索"));
    show_view(View::Results);
    progress_panel_->hide_progress();
    enable_view_buttons(false, true, true);
    // The thumbnails dropped when the results were left are wanted again; those already
    // in the folder cost no request.
    if (rows >= 1 && pictures_.ready()) {
        QVector<ThumbJob> jobs = thumb_jobs_cheapest_first(results_store_->rows());
        if (!jobs.isEmpty())
            start_thumbnail_fetch(std::move(jobs));
    }
    pictures_.report();
}

void MainWindow::on_search_clicked()
{
    QLineEdit* word_edit = results_view().word_edit();
    word_edit->setText(word_edit->text().trimmed());
    const QString word = word_edit->text();
    enable_view_buttons(false, true, true);
    // A new search shows every merchant again; the rows are filtered once, not per box.
    results_view().tick_every_merchant();
    // A blank word is not sent, so nothing is on its way and nothing is emptied.
    if (word.isEmpty()) {
        progress_panel_->hide_progress();
        return;
    }
    SearchRequest request{word, session_.acct_user, session_.acct_pass};
    search_page_->text().clear();
    // Asked first: the page is on its way while the window clears the old search.
    search_page_->navigate(address::list_all(settings_.service_host(), request.word, request.account_user,
                                             request.account_password));
    search_in_flight_.reset();
    // The page the user leaves needs no more pictures: its fetch ends at its next step
    // instead of filling the picture folder behind the new search.
    if (fetchers_)
        fetchers_->stop_all(std::chrono::milliseconds(0));
    const QString waiting = QStringLiteral("正在进行智能比价搜索，请稍后...... ");
    progress_show(waiting, 0);
    // The old rows leave their table at once, in one statement and unread, then the grid.
    try {
        results_store_->clear();
    } catch (...) {
        // What cannot empty the old page (a full disk, a lock held elsewhere) would not let
        // the new one be stored either: it is not read, so the failure is told once, and the
        // old rows, all still stored, stay shown.
        search_page_->stop();
        throw;
    }
    results_view().show_none();
    word_pictures_ = picture_index_->products_of(request.word);
    request.word_indexed = !word_pictures_.isEmpty();
    // The page is read as the search that asked for it.
    search_in_flight_ = std::move(request);
    progress_show(waiting, search_progress_start());
}

void MainWindow::on_start_search_clicked()
{
    results_view().word_edit()->setText(start_page_->word_edit()->text());
    show_view(View::Results);
    on_search_clicked();
}

void MainWindow::on_search_page_complete(bool from_server)
{
    // Without a picture folder the rows are still read, only without their pictures.
    const bool pictures = pictures_.ready();
    // The page is already captured into the loader's text. Only the search view reads
    // it, while it shows; the other views read their pages in hidden windows.
    if (shown_view_ != View::Results || !search_in_flight_)
        return;
    const SearchRequest& request = *search_in_flight_;
    try {
        result_reader_->read(search_page_->text(), from_server, request);
    } catch (...) {
        // The page was not stored: the grid shows what the table holds now.
        results_view().show_page(request.word, word_pictures_);
        throw;
    }
    const QVector<ResultRow>& rows = result_reader_->rows();
    // A new word's products joined the picture index with its rows.
    if (!request.word_indexed)
        for (const ResultRow& row : rows)
            word_pictures_.insert(row.product_code);
    results_view().show_page(request.word, word_pictures_);
    // The first twelve thumbnails of a new word go first, then, for more than twelve
    // rows, every row in price order; the fetcher skips what is already cached. None is
    // fetched on this thread, so the window answers while they come.
    if (pictures) {
        QVector<ThumbJob> jobs = result_reader_->first_thumbnails();
        if (rows.size() > 12)
            jobs += thumb_jobs_cheapest_first(rows);
        if (!jobs.isEmpty())
            start_thumbnail_fetch(std::move(jobs));
    }
    pictures_.report();
}

void MainWindow::start_thumbnail_fetch(QVector<ThumbJob> jobs)
{
    if (!fetchers_)
        fetchers_ = std::make_unique<FetcherPool>();
    fetchers_->start(std::move(jobs), picture_http_options(settings_), cache_);
    // The fetcher only writes files; the grid is repainted now and then so that the
    // thumbnails show as they arrive.
    thumbnail_repaint_timer_->start();
}

void MainWindow::repaint_thumbnails()
{
    if (results_view_)
        results_view_->grid().viewport()->update();
    if (fetchers_ && fetchers_->running() == 0)
        fetchers_->reap();
    if (!fetchers_ || fetchers_->running() == 0)
        thumbnail_repaint_timer_->stop();
}

} // namespace hh
