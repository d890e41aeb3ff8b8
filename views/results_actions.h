#pragma once
// What a click or a pointer move does in the results grid (DBGridEh1 over ADOQuery2),
// and the merchant filter that reopens the results.
//
// Wiring: constructing ResultsActions connects the grid's cell_clicked, mouse_moved and
// title_btn_click signals to DBGridEh1CellClick, DBGridEh1MouseMove and
// DBGridEh1TitleBtnClick, and WebBrowser1's document_complete to the favourite answer.
// Handlers throw std::runtime_error on failure (the window's error report shows it).
#include "data_grid.h"

#include <QObject>
#include <QString>
#include <array>

namespace hh {

class AppSettings;
class BrowserLauncher;
class HttpClient;
class PageHolder;
class PreviewPanel;
class Query;
class ThumbCache;
class UiPort;
struct Session;

class ResultsActions : public QObject {
    Q_OBJECT
public:
    ResultsActions(DataGrid& DBGridEh1, Query& ADOQuery2, PreviewPanel& BigPanel, Session& session,
                   const AppSettings& settings, UiPort& ui, BrowserLauncher& browser, HttpClient& IdHTTP,
                   const ThumbCache& cache, PageHolder& WebBrowser1, QObject* parent = nullptr);

    // row: the clicked model row, already the query's current row; field: its column's field.
    void DBGridEh1CellClick(int row, const QString& field);
    // x, y in the grid's own coordinates.
    void DBGridEh1MouseMove(int x, int y);
    void DBGridEh1TitleBtnClick(int column, DataGrid::Marker marker);

    int last_pointer_y() const { return last_y_; }
    bool favourite_pending() const { return !pending_bh_.isEmpty(); }

private:
    void add_favourite();
    void show_big_picture();
    void favourite_answered(bool from_server);

    DataGrid& grid_;
    Query& rows_;
    PreviewPanel& preview_;
    Session& session_;
    const AppSettings& settings_;
    UiPort& ui_;
    BrowserLauncher& browser_;
    HttpClient& http_;
    const ThumbCache& cache_;
    PageHolder& favourite_loader_;
    int last_y_ = 0;
    // The favourite request in flight: the offer and the search it was added from.
    QString pending_bh_;
    QString pending_word_;
};

// The merchant filter: builds the statement for the eight boxes (boxes[0] is "全部"),
// reopens ADOQuery2 on it with the grid's redrawing suspended (and resumed, also when
// the reopening fails) and writes the row count into the status bar.
void get_cxnr(Query& ADOQuery2, const std::array<bool, 8>& boxes, UiPort& ui);

// Answer texts of the favourite request.
QString favourite_added_text();
QString favourite_refused_text();

} // namespace hh
