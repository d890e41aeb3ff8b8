#pragma once
// A results grid and a favourites grid over a fresh hhmd.dat in a temporary folder, with
// recording stand-ins for the window's message boxes, the error report, the visible
// browser and the favourites' requests, and a loopback picture service.
#include "platform/browser_launcher.h"
#include "platform/http_client.h"
#include "platform/page_holder.h"
#include "platform/thumb_cache.h"
#include "settings/app_settings.h"
#include "settings/session.h"
#include "store/database.h"
#include "store/favourites_store.h"
#include "store/favourites_table.h"
#include "testing/stored_rows.h"
#include "store/results_store.h"
#include "testing/jpeg_maker.h"
#include "testing/loopback_server.h"
#include "testing/recording_ui.h"
#include "store/results_table.h"
#include "testing/test_support.h"
#include "views/data_grid.h"
#include "views/favourites_actions.h"
#include "views/favourites_model.h"
#include "views/filtered_results.h"
#include "views/preview_panel.h"
#include "views/results_actions.h"
#include "views/results_model.h"

#include <QImage>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>

namespace hh::testing {

class RecordingBrowser : public BrowserLauncher {
public:
    void open(const QString& url) override { opened << url; }
    QStringList opened;
};

// Stands in for the favourites' requests the window wires to the grids: records each
// request ("add KEY", "remove KEY") and answers it on a later turn of the event loop,
// accepted or not as `accept` says when it was asked.
class FavouriteDesk {
public:
    FavouriteHooks hooks();
    int in_flight() const { return in_flight_; }

    QStringList asked;
    bool accept = true;

private:
    void ask(const QString& request, FavouriteAnswer answer);

    int in_flight_ = 0;
};

// The loopback service: "/pic/NAME" serves the pictures put into `pictures` (404 for
// others). Every request path is recorded.
class LoopbackService {
public:
    LoopbackService();
    QString host() const { return server_.host(); }   // "127.0.0.1:PORT"
    QStringList requests() const { return server_.requests(); }
    int hits(const QString& path) const { return server_.hits(path); }
    void put_picture(const QString& name, const QByteArray& bytes);

private:
    mutable std::mutex mutex_;
    std::map<QString, QByteArray> pictures_;
    // Last: its routes use the members above.
    LoopbackServer server_;
};

// A result row as a page gives it; an offer number of QVariant() is a row stored without one.
struct ResultCells {
    QVariant offer_number;
    QString product_code;
    QString product_name;
    QVariant price;
    QVariant popularity;
    QString merchant;
    QString favourite_state = favourite_invitation();
    QString large_picture_url = {};
    QString product_link = {};
};

class ViewsTest : public ::testing::Test {
protected:
    ViewsTest();
    ~ViewsTest() override;

    // Stores the row after those added before, as one page, and shows the page.
    void add_result(const ResultCells& row);
    // The product's thumbnail was fetched for the word searched.
    void add_index(const QString& product_code);
    // Stores a favourite with these fields (and the delete and comparison texts), unshown.
    void add_favourite_row(const QVariantMap& fields);
    // Reads the results again, cheapest first.
    void reopen_results();
    // The page of the rows added again, these offers carrying the history-low mark, shown
    // in the order shown before.
    void store_history_lows(const QSet<qint64>& offer_numbers);
    void store_page();
    // Shows the stored favourites, as a listing does.
    void reopen_favourites();
    void show_window();
    // The model row of the result with this offer number; -1 when not shown.
    int row_of(qint64 offer_number) const;
    QString thumb_file(const QString& product_code) const { return cache.folder() + product_code + ".jpg"; }
    // Centre of a cell in the grid's own coordinates.
    QPoint cell_centre(const DataGrid& grid, int row, int column) const;
    // Clicks a data cell through the grid's viewport.
    void click_cell(DataGrid& grid, int row, int column, Qt::KeyboardModifiers mods = {});
    void click_title(DataGrid& grid, int column, Qt::KeyboardModifiers mods = {});
    void move_pointer(DataGrid& grid, QPoint grid_pos);
    // Runs the event loop until the large picture asked for has landed or failed.
    bool picture_settled() const;
    // One field of every result, in the order the grid shows them.
    QStringList result_column(QLatin1String field) const;

    TempWorkDir dir;
    std::unique_ptr<Database> db;
    LoopbackService service;
    FavouriteDesk favourite_desk;
    Session session;
    QString index_word;
    AppSettings settings;
    RecordingUi ui;
    QStringList errors;   // what the error report was given
    RecordingBrowser browser;
    ThumbCache cache{QString()};
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ResultsStore> results_store;
    std::unique_ptr<FilteredResults> results_shown;
    QVector<ResultRow> results_page;     // add_result()'s rows
    QSet<QString> indexed_products;      // add_index()'s
    QHash<qint64, QString> odd_states_;  // favourite states add_result() stored as given
    std::unique_ptr<FavouritesStore> favourites_store;
    DataGrid* results_grid = nullptr;
    DataGrid* favourites_grid = nullptr;
    ResultsModel* results_model = nullptr;
    FavouritesModel* favourites_model = nullptr;
    PreviewPanel* preview = nullptr;
    ResultsActions* results_actions = nullptr;
    FavouritesActions* favourites_actions = nullptr;
    int window_height = 700;
};

} // namespace hh::testing
