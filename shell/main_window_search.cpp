// The main window's search: the search view, the search request and its page, the
// thumbnails fetched behind it, and the merchant boxes that filter the results.
#include "main_window.h"

#include "clickable_label.h"
#include "progress_panel.h"

#include "platform/http_client.h"
#include "platform/page_holder.h"
#include "search/merchant_filter.h"
#include "search/result_ingestion.h"
#include "search/search_request.h"
#include "search/thumb_fetcher.h"
#include "settings/http_options.h"
#include "settings/service_address.h"
#include "store/query.h"
#include "views/data_grid.h"
#include "views/favourites_model.h"
#include "views/filtered_results.h"
#include "views/results_actions.h"
#include "views/results_model.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

namespace hh {

void MainWindow::on_search_view_clicked()
{
    session_.view_mode = ViewMode::Search;
    const int rows = results_query_->record_count();
    set_status(rows >= 1 ? QStringLiteral("比价搜索结果有: %1 条记录").arg(rows)
                         : QStringLiteral("当前操作: 网购比价搜索"));
    show_view(search_view_);
    progress_panel_->hide_progress();
    enable_view_buttons(false, true, true);
    // The thumbnails dropped when the results were left are wanted again; those already
    // in the folder cost no request.
    if (rows >= 1 && picture_folder_ready()) {
        QVector<ThumbJob> jobs = take_snapshot(*fetch_snapshot_query_);
        if (!jobs.isEmpty())
            start_thumbnail_fetch(std::move(jobs));
    }
    report_picture_folder();
}

void MainWindow::on_search_clicked()
{
    word_edit_->setText(word_edit_->text().trimmed());
    const QString word = word_edit_->text();
    enable_view_buttons(false, true, true);
    // A new search shows every merchant again; the rows are filtered once, not per box.
    tick_every_merchant();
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
    // The old rows leave the grid and their table at once, in one statement and unread.
    try {
        drop_results(*results_query_);
    } catch (...) {
        // What cannot empty the old page (a full disk, a lock held elsewhere) would not let
        // the new one be stored either: it is not read, so the failure is told once, and the
        // old rows, all still stored, stay shown.
        search_page_->stop();
        throw;
    }
    request.word_indexed = open_picture_index(*picture_index_query_, request.word);
    // The page is read as the search that asked for it.
    search_in_flight_ = std::move(request);
    progress_show(waiting, search_progress_start());
}

void MainWindow::tick_every_merchant()
{
    bool changed = false;
    for (QCheckBox* box : merchant_boxes_) {
        if (box->isChecked())
            continue;
        const QSignalBlocker quiet(box);
        box->setChecked(true);
        changed = true;
    }
    if (changed)
        apply_merchant_filter();
}

void MainWindow::on_start_search_clicked()
{
    session_.view_mode = ViewMode::Search;
    word_edit_->setText(start_word_edit_->text());
    show_view(search_view_);
    on_search_clicked();
}

void MainWindow::on_hot_word_clicked(ClickableLabel* label)
{
    start_word_edit_->setText(label->text().trimmed());
    on_start_search_clicked();
}

void MainWindow::on_search_page_complete(bool from_server)
{
    // Without a picture folder the rows are still read, only without their pictures.
    const bool pictures = picture_folder_ready();
    // The page is already captured into the loader's text. Only the search view reads
    // it here; the other views read their pages in hidden windows.
    if (session_.view_mode != ViewMode::Search || !search_in_flight_)
        return;
    result_reader_->read(search_page_->text(), from_server, *search_in_flight_);
    results_actions_->set_page_word(search_in_flight_->word);
    results_model_->set_history_lows(result_reader_->history_lows());
    results_model_->set_column_colours();
    // The first twelve thumbnails of a new word go first, then, for more than twelve
    // rows, every row in price order; the fetcher skips what is already cached. None is
    // fetched on this thread, so the window answers while they come.
    if (pictures) {
        QVector<ThumbJob> jobs = result_reader_->first_thumbnails();
        if (results_query_->record_count() > 12)
            jobs += take_snapshot(*fetch_snapshot_query_);
        if (!jobs.isEmpty())
            start_thumbnail_fetch(std::move(jobs));
    }
    report_picture_folder();
}

bool MainWindow::picture_folder_ready()
{
    try {
        cache_.ensure_folder();
    } catch (const std::exception& e) {
        picture_folder_problem_ = QString::fromUtf8(e.what());
        return false;
    }
    picture_folder_problem_.clear();
    // Should the folder go again later, that is news worth telling.
    picture_folder_reported_ = false;
    return true;
}

void MainWindow::report_picture_folder()
{
    if (picture_folder_problem_.isEmpty() || picture_folder_reported_)
        return;
    picture_folder_reported_ = true;
    notice(picture_folder_problem_ +
           QStringLiteral("，商品图片将不显示。请检查临时文件夹是否存在、可写且有剩余空间。"));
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
    results_grid_->viewport()->update();
    favourites_grid_->viewport()->update();
    bool running = false;
    for (FetcherPool* pool : {fetchers_.get(), listing_fetchers_.get()}) {
        if (pool && pool->running() == 0)
            pool->reap();
        running = running || (pool && pool->running() > 0);
    }
    if (!listing_fetchers_ || listing_fetchers_->running() == 0)
        favourites_model_->set_thumbnails_loading(false);
    if (!running)
        thumbnail_repaint_timer_->stop();
}

// Merchant filter

void MainWindow::on_merchant_box_toggled(int index)
{
    QCheckBox* box = merchant_boxes_[index];
    // "全部" ticks every merchant; clearing one merchant clears "全部".
    if (index == 0) {
        if (box->isChecked())
            for (int i = 1; i < 8; ++i)
                merchant_boxes_[i]->setChecked(true);
    } else if (!box->isChecked()) {
        merchant_boxes_[0]->setChecked(false);
    }
    apply_merchant_filter();
}

void MainWindow::apply_merchant_filter()
{
    std::array<bool, 8> boxes{};
    for (int i = 0; i < 8; ++i)
        boxes[i] = merchant_boxes_[i]->isChecked();
    show_filtered_results(*results_query_, merchant_filter(boxes), *this);
}

} // namespace hh
