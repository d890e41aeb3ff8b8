#pragma once
// The search results view: the search bar, the results grid over typed rows from the results
// table's owner with its model, its actions and its row menu, the merchant boxes that filter
// the rows, and the
// search itself (results_view_search.cpp): the request asked, the old page dropped, the
// page read and its thumbnails fetched. The window builds it when it is first shown and
// tells it when it shows and when it is left.
#include "platform/http_client.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <array>
#include <chrono>
#include <memory>
#include <QVector>

class QCheckBox;
class QFrame;
class QLineEdit;
class QPoint;
class QPushButton;
class QTimer;
class QWidget;

namespace hh {

class Database;
class DataGrid;
class ThumbnailFetch;
class FilteredResults;
class PageHolder;
class PictureFolder;
class PictureIndexStore;
class ResultIngestion;
class ResultsActions;
class ResultsModel;
class ResultsStore;
class SearchFlow;
class SettingsRow;
class ThumbCache;
class UiPort;
struct GridContext;
struct SearchRequest;
struct Session;
struct ThumbJob;

class ResultsView : public QObject {
    Q_OBJECT
public:
    // What the search needs of the window: the options of its page loader, the run's
    // account, the thumbnails' folder, and for the view's own page reader and table owners
    // the database, the settings row and where progress and notices go.
    struct Needs {
        HttpOptions page_options;
        Session& session;
        PictureFolder& pictures;
        Database& database;
        SettingsRow& settings_row;
        UiPort& ui;
    };

    // Builds the view, hidden, in window; window also hears the pointer moves over its bars
    // and owns the price-history windows and dialogs the view opens.
    // The view keeps the owners of the results (cxnr) and the picture index (tpb), the
    // loader of search pages and their reader itself; the window empties cxnr at start,
    // before any view is made.
    ResultsView(QWidget& window, const GridContext& context, const ThumbCache& cache, Needs needs);
    ~ResultsView() override;

    QFrame* frame() const { return frame_; }
    QLineEdit* word_edit() const { return word_edit_; }
    DataGrid& grid() const { return *grid_; }
    ResultsModel& model() const { return *model_; }
    ResultsActions& actions() const { return *actions_; }

    // The rows the grid shows.
    int row_count() const;

    // Column widths follow the window's outer width.
    void lay_out(int outer_width);
    // Ticks the boxes the user cleared and filters the rows once for all of them.
    void tick_every_merchant();

    // Searches the word in the box (the search button, Enter, or the start page's word put
    // into the box).
    void search();
    // The view shows again: the count in the status bar, and the thumbnails dropped when
    // it was left fetched again.
    void show_again();
    // Whether the view shows: a search page that completes meanwhile is read only while
    // it does; leaving stops the thumbnails still to come.
    void enter() { shown_ = true; }
    void leave();

    // Thumbnail fetches not yet ended; stops them within the bound (at close).
    int thumbnail_fetches_running() const;
    void stop_thumbnails(std::chrono::milliseconds bound);

private:
    void build(QWidget& window);
    void wire();
    void on_merchant_box_toggled(int index);   // 0 is "全部"
    void apply_merchant_filter();
    void show_row_menu(const QPoint& pos);
    // The "价格走势" window of the row's offer: a new one, or the one open for it raised.
    void open_price_history(int row);
    // The search (results_view_search.cpp).
    void wire_search();
    void on_page_complete(bool from_server);
    void read_page(bool from_server, const SearchRequest& request);
    // The rows of the word's page as stored now, in page order, of the merchants ticked.
    void show_page(const QString& word);
    void start_thumbnail_fetch(QVector<ThumbJob> jobs);

    QWidget& window_;
    std::unique_ptr<ResultsStore> results_owner_;   // table cxnr
    ResultsStore& results_;
    const GridContext& context_;
    QFrame* frame_ = nullptr;
    QLineEdit* word_edit_ = nullptr;
    QPushButton* search_button_ = nullptr;
    DataGrid* grid_ = nullptr;
    std::array<QCheckBox*, 8> merchant_boxes_{};   // 0 is "全部"
    ResultsModel* model_ = nullptr;
    std::unique_ptr<FilteredResults> rows_shown_;
    ResultsActions* actions_ = nullptr;
    // The searched word's products in the picture index: read when the search starts, and
    // a new word's page's products once it is stored.
    QSet<QString> word_pictures_;
    // The word of the page the table holds, shown again when a newer page cannot be stored.
    QString shown_word_;
    const ThumbCache& cache_;
    Needs needs_;
    // Loads only search pages: the account page and the favourite requests have loaders of
    // their own, so their answers never land here.
    PageHolder* search_page_ = nullptr;
    std::unique_ptr<PictureIndexStore> picture_index_;   // table tpb
    std::unique_ptr<ResultIngestion> reader_;
    std::unique_ptr<SearchFlow> flow_;
    bool shown_ = false;
    ThumbnailFetch* thumbnails_ = nullptr;
};

} // namespace hh
