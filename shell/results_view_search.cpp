// The results view's search: the request and its page, and the thumbnails fetched behind
// it. The order of the steps is SearchFlow's; the steps are here.
#include "results_view.h"
#include "thumbnail_fetch.h"

#include "picture_folder.h"
#include "search_flow.h"

#include "platform/guarded.h"
#include "platform/http_client.h"
#include "platform/page_holder.h"
#include "platform/ui_port.h"
#include "search/result_ingestion.h"
#include "search/search_request.h"
#include "search/thumb_fetcher.h"
#include "settings/app_settings.h"
#include "settings/http_options.h"
#include "settings/service_address.h"
#include "settings/session.h"
#include "store/picture_index_store.h"
#include "store/results_store.h"
#include "views/data_grid.h"
#include "views/filtered_results.h"
#include "views/grid_actions.h"
#include "views/results_actions.h"
#include "views/results_model.h"

#include <QLineEdit>
#include <QTimer>

namespace hh {
namespace {

QString waiting_text()
{
    return QStringLiteral("正在进行智能比价搜索，请稍后...... ");
}

} // namespace

void ResultsView::wire_search()
{
    flow_ = std::make_unique<SearchFlow>(SearchFlow::Steps{
        [this](const SearchRequest& request) {
            search_page_->text().clear();
            search_page_->navigate(address::list_all(context_.settings.service_host(), request.word,
                                                          request.account_user, request.account_password));
            // The page the user leaves needs no more pictures: its fetch ends at its next
            // step instead of filling the picture folder behind the new search.
            thumbnails_->stop();
            context_.ui.progress_show(waiting_text(), 0);
        },
        // A table that cannot be written now (a lock held elsewhere) would not take the new
        // page either: it is not read, so the failure is told once, and the old rows stay shown.
        [this] { search_page_->stop(); },
        [this](const QString& word) {
            // The old rows leave the grid at once; they leave their table in the transaction
            // that stores the new page, so a page that cannot be stored (a full disk) leaves
            // them stored and shown.
            results_.check_writable();
            rows_shown_->show_none();
            word_pictures_ = picture_index_->products_of(word);
            return !word_pictures_.isEmpty();
        },
        [this](const SearchRequest& request, bool from_server) { read_page(from_server, request); },
    });
    connect(search_page_, &PageHolder::document_complete, this,
            guarded_slot([this](bool from_server) { on_page_complete(from_server); }));
}

void ResultsView::search()
{
    word_edit_->setText(word_edit_->text().trimmed());
    // A new search shows every merchant again; the rows are filtered once, not per box.
    tick_every_merchant();
    if (!flow_->start(word_edit_->text(), needs_.session.acct_user, needs_.session.acct_pass)) {
        context_.ui.progress_hide();
        return;
    }
    context_.ui.progress_show(waiting_text(), search_progress_start());
}

void ResultsView::show_again()
{
    const int rows = model_->rowCount();
    context_.ui.set_status(rows >= 1 ? QStringLiteral("比价搜索结果有: %1 条记录").arg(rows)
                                     : QStringLiteral("当前操作: 网购比价搜索"));
    context_.ui.progress_hide();
    // The thumbnails dropped when the results were left are wanted again; those already
    // in the folder cost no request.
    if (rows >= 1 && needs_.pictures.ready()) {
        QVector<ThumbJob> jobs = thumb_jobs_cheapest_first(results_.rows());
        if (!jobs.isEmpty())
            start_thumbnail_fetch(std::move(jobs));
    }
    needs_.pictures.report();
}

void ResultsView::leave()
{
    shown_ = false;
    // The thumbnails still to come: the page left behind needs none of them, and their
    // fetch ends at its next step instead of filling the picture folder.
    thumbnails_->stop();
}

void ResultsView::on_page_complete(bool from_server)
{
    // Without a picture folder the rows are still read, only without their pictures.
    const bool pictures = needs_.pictures.ready();
    // The page is already captured into the loader's text; it is read only while this
    // view shows, as the search that asked for it.
    if (!flow_->complete(shown_, from_server))
        return;
    // The first twelve thumbnails of a new word go first, then, for more than twelve
    // rows, every row in price order; the fetcher skips what is already cached. None is
    // fetched on this thread, so the window answers while they come.
    if (pictures) {
        QVector<ThumbJob> jobs = reader_->first_thumbnails();
        const QVector<ResultRow>& rows = reader_->rows();
        if (rows.size() > 12)
            jobs += thumb_jobs_cheapest_first(rows);
        if (!jobs.isEmpty())
            start_thumbnail_fetch(std::move(jobs));
    }
    needs_.pictures.report();
}

void ResultsView::read_page(bool from_server, const SearchRequest& request)
{
    try {
        reader_->read(search_page_->text(), from_server, request);
    } catch (...) {
        // The page was not stored: the table holds the page before, which shows again.
        word_pictures_ = picture_index_->products_of(shown_word_);
        show_page(shown_word_);
        throw;
    }
    // A new word's products joined the picture index with its rows.
    if (!request.word_indexed)
        for (const ResultRow& row : reader_->rows())
            word_pictures_.insert(row.product_code);
    show_page(request.word);
}

void ResultsView::show_page(const QString& word)
{
    shown_word_ = word;
    actions_->set_page_word(word);
    model_->set_indexed_products(word_pictures_);
    rows_shown_->show_page();
    model_->set_column_colours();
}

void ResultsView::start_thumbnail_fetch(QVector<ThumbJob> jobs)
{
    thumbnails_->start(std::move(jobs), context_.settings, cache_);
}

int ResultsView::thumbnail_fetches_running() const
{
    return thumbnails_->running();
}

void ResultsView::stop_thumbnails(std::chrono::milliseconds bound)
{
    thumbnails_->stop(bound);
}

} // namespace hh
