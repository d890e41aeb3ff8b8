/*
 * Declares the main window, which holds the controls, the view panels, the page holders, the
 * database connection with its queries, the HTTP client and the session state, and which serves
 * both as the UI port and as host of the Tfrmsc forms. A search sends wbwebb to a page, and when
 * that page completes it is ingested into the result query, which may start thumbnail fetching. A
 * favourites or price-drop listing opens a new Tfrmsc, and that form's page comes back through
 * run_listing. wire() dereferences the grids, queries, panels, holders, browser and HTTP client,
 * so all of them must exist before it runs.
 */
#pragma once
// The main window: owns every control, the page holders, the database connection with
// its queries, the HTTP client and the run's state, and wires events to the logic.
#include "settings/app_settings.h"
#include "settings/session.h"
#include "platform/thumb_cache.h"
#include "favourites/tfrmsc.h"
#include "platform/browser_launcher.h"

#include <QPointer>
#include <QVector>
#include <QWidget>
#include <array>
#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolButton;
class QTimer;

namespace hh {

class BrowserLauncher;
class ClickableLabel;
class Database;
class DataGrid;
class FavouritesActions;
class FavouritesModel;
class FetcherPool;
class HttpClient;
class Listing;
class PageHolder;
class PreviewPanel;
class ProgressPanel;
class Query;
class ResultIngestion;
class ResultsActions;
class ResultsModel;
class SettingsRow;

// The widgets are public members under their designed names, so the handler files and other code
// can reach them directly.
class Tfrmhhbj : public QWidget, public UiPort, public TfrmscHost {
    Q_OBJECT
public:
    // FormCreate: opens hhmd.dat in the working directory; throws when it cannot.
    explicit Tfrmhhbj(std::unique_ptr<BrowserLauncher> browser = {}, QWidget* parent = nullptr);
    ~Tfrmhhbj() override;

    // UiPort
    void progress_show(const QString& text, int position) override;
    void progress_update(const QString& text, int position) override;
    void progress_hide() override;
    void set_status(const QString& text) override;
    void notice(const QString& text) override;
    bool confirm(const QString& text) override;

    // TfrmscHost
    ViewMode view_mode() const override { return session.view_mode; }
    bool page_recognised() const override { return page_recognised_; }
    void set_page_recognised(bool recognised) override { page_recognised_ = recognised; }
    void read_version_page(Tfrmsc& form, bool from_server) override;
    // Reads the page held in the form's memo for the current view and returns whether that page
    // was recognised.
    bool run_listing(Tfrmsc& form, bool from_server) override;
    void close_frmsc() override;

    QString status_text() const;
    Session& state() { return session; }
    const AppSettings& config() const { return settings; }
    Tfrmsc* newest_frmsc() const { return frmsc; }
    int hidden_window_count() const;

    // Handlers, named after their component and event.
    void btn1Click();
    void btn2Click();
    void btn3Click();
    void btn9Click();
    void btn10Click();
    void suiButton1Click();
    void suiButton4Click();
    void labRCClick(ClickableLabel* label);
    void suiCheckBoxClick(int index);   // 0 is "全部"
    void get_cxnr();
    void wbwebbDocumentComplete(bool from_server);
    void start_thumb_fetch();
    void refresh_thumbnails();
    void hide_preview();                // the pointer-move handlers of the panels and tool bar

    // Components under their designed names.
    QWidget* suiToolBar1 = nullptr;
    QToolButton* btn1 = nullptr;
    QToolButton* btn2 = nullptr;
    QToolButton* btn3 = nullptr;
    QToolButton* btn5 = nullptr;
    QToolButton* btn8 = nullptr;
    QToolButton* btn7 = nullptr;
    QToolButton* btn9 = nullptr;
    QToolButton* btn10 = nullptr;
    QFrame* pan01 = nullptr;
    QFrame* pan02 = nullptr;
    QFrame* pan03 = nullptr;
    QFrame* pnl1 = nullptr;
    QFrame* pnl2 = nullptr;
    QFrame* pnl3 = nullptr;
    QLineEdit* Edt_word = nullptr;
    QPushButton* suiButton1 = nullptr;
    DataGrid* DBGridEh1 = nullptr;
    DataGrid* DBGridEh2 = nullptr;
    // Box 0 checks all the others, and the states of all eight go to get_cxnr, which filters the
    // result query.
    std::array<QCheckBox*, 8> suiCheckBox{};
    QFrame* suiPanel = nullptr;
    QLineEdit* edt_key = nullptr;
    QPushButton* suiButton4 = nullptr;
    // Clicking one of these labels searches for its trimmed text through labRCClick.
    QVector<ClickableLabel*> hot_labels;
    // Clicking Image[i] opens outbound link OutboundLink::Taobao + i.
    std::array<ClickableLabel*, 8> Image{};
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 3> status_panels{};
    ProgressPanel* suiImagePanel1 = nullptr;
    PreviewPanel* BigPanel = nullptr;
    // wbwebb carries the search and account pages, and its document_complete signal drives result
    // ingestion.
    PageHolder* wbwebb = nullptr;
    PageHolder* WebBrowser1 = nullptr;
    Query* ADOQuery1 = nullptr;
    Query* ADOQuery2 = nullptr;
    Query* ADOQuery3 = nullptr;
    Query* ADOQuery4 = nullptr;
    Query* qry1 = nullptr;
    Query* qry2 = nullptr;
    Query* qry3 = nullptr;
    ResultsModel* DataSource1 = nullptr;
    FavouritesModel* DataSource2 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormClose();
    void build_tool_bar();
    void build_views();
    void build_status_bar();
    void wire();
    // Enables btn1, btn2 and btn3 in that order, and callers turn off the button of the view being
    // shown.
    void set_tool_buttons(bool b1, bool b2, bool b3);
    void show_view(QFrame* view);
    void set_result_column_colours();
    void start_listing(bool price_drops);
    void open_link(int which);
    void request_account();
    void request_version_page();
    Tfrmsc* new_frmsc();

    Session session;
    AppSettings settings;
    ThumbCache cache{QString()};
    std::unique_ptr<BrowserLauncher> browser;
    std::unique_ptr<Database> ADOConnection1;
    std::unique_ptr<HttpClient> IdHTTP;
    std::unique_ptr<SettingsRow> settings_row;
    std::unique_ptr<ResultIngestion> ingestion;
    std::unique_ptr<Listing> listing;
    std::unique_ptr<FetcherPool> fetchers;
    ResultsActions* results_actions = nullptr;
    FavouritesActions* favourites_actions = nullptr;
    // Started along with a thumbnail fetch, and stopped by refresh_thumbnails once no fetcher is
    // running.
    QTimer* thumb_refresh = nullptr;
    // Points only at the form made most recently, and becomes null once that form is destroyed.
    QPointer<Tfrmsc> frmsc;
    // Only a Tfrmsc sets and reads this flag through the host interface, and the window merely
    // stores it.
    bool page_recognised_ = false;
    bool shown_once = false;
};

} // namespace hh
