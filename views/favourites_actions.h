#pragma once
// What a click or a pointer move does in the favourites grid (DBGridEh2 over ADOQuery3).
//
// Wiring: constructing FavouritesActions connects the grid's cell_clicked and mouse_moved
// signals to DBGridEh2CellClick and DBGridEh2MouseMove. window_height gives the main
// window's current height, which places the preview near the bottom.
#include <QObject>
#include <QString>
#include <functional>

namespace hh {

class AppSettings;
class BrowserLauncher;
class DataGrid;
class HttpClient;
class PageHolder;
class PreviewPanel;
class Query;
class ThumbCache;
class UiPort;
struct Session;

class FavouritesActions : public QObject {
    Q_OBJECT
public:
    FavouritesActions(DataGrid& DBGridEh2, Query& ADOQuery3, PreviewPanel& BigPanel, Session& session,
                      const AppSettings& settings, UiPort& ui, BrowserLauncher& browser, HttpClient& IdHTTP,
                      const ThumbCache& cache, PageHolder& wbwebb, std::function<int()> window_height,
                      QObject* parent = nullptr);

    void DBGridEh2CellClick(int row, const QString& field);
    void DBGridEh2MouseMove(int x, int y);

    int last_pointer_y() const { return last_y_; }
    // The preview's top for the last pointer height and a window height.
    static int preview_top(int pointer_y, int window_height);

private:
    void delete_favourite();
    void show_big_picture();

    DataGrid& grid_;
    Query& rows_;
    PreviewPanel& preview_;
    Session& session_;
    const AppSettings& settings_;
    UiPort& ui_;
    BrowserLauncher& browser_;
    HttpClient& http_;
    const ThumbCache& cache_;
    PageHolder& search_loader_;
    std::function<int()> window_height_;
    int last_y_ = 0;
};


} // namespace hh
